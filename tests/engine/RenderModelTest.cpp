/*
 * Exercises camera stacks, the order of camera events within a frame, global shader values and
 * clip playback. The event tests arrange cameras, subscribe recorders that turn callbacks into
 * strings, render a frame and compare the whole sequence. The animation tests let game time pass
 * and ask which clip still plays. Callbacks and shader values are class-wide, so the shared
 * fixture resets them, and a recorder has to be subscribed before the frame it observes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Ref.h"
#include "engine/render/Animation.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/ShaderGlobals.h"
#include "tests/support/CallRecorder.h"
#include "tests/support/RuntimeFixture.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// GoogleTest uses the result in the test's name, so `name` must be unique within its table and
// hold nothing but letters, digits and underscores.
template <class Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

/// Clears the class-wide render state before and after each test, so nothing leaks between tests.
class RenderFixture : public RuntimeFixture {
protected:
    RenderFixture() {
        RenderPipeline::Reset();
        ShaderGlobals::Reset();
    }
    // The recorders capture `this` and write to `_events`. This body runs before the members are
    // destroyed, so the callbacks are dropped while the log still exists.
    ~RenderFixture() override {
        RenderPipeline::Reset();
        ShaderGlobals::Reset();
    }

    static Camera* NewCamera(const std::string& name, CameraRenderType type, float depth = 0) {
        auto* camera = GameObject::Create(name)->AddComponent<Camera>();
        camera->SetRenderType(type);
        camera->SetDepth(depth);
        return camera;
    }

    /// Records "begin:<object name>" and "end:<object name>" for every camera event.
    void RecordEvents() {
        RenderPipeline::SubscribeBeginCameraRendering(
            [this](Camera& camera) { _events.Add("begin:" + camera.GetGameObject()->Name()); });
        RenderPipeline::SubscribeEndCameraRendering(
            [this](Camera& camera) { _events.Add("end:" + camera.GetGameObject()->Name()); });
    }
    std::vector<std::string> Events() { return _events.Take(); }

private:
    CallLog _events;
};

// --- Camera stack -------------------------------------------------------------------------------

class CameraTest : public RenderFixture {};

// A repeated add returns true, so the result means "is in the stack", not "was newly added". The
// repeat neither appends a third entry nor moves `first` behind `second`.
TEST_F(CameraTest, AddingAnOverlayTwiceKeepsOneEntryInPlace) {
    Camera* base = NewCamera("base", CameraRenderType::Base);
    Camera* first = NewCamera("first", CameraRenderType::Overlay);
    Camera* second = NewCamera("second", CameraRenderType::Overlay);

    EXPECT_TRUE(base->AddToCameraStack(*first));
    EXPECT_TRUE(base->AddToCameraStack(*second));
    EXPECT_TRUE(base->AddToCameraStack(*first));

    EXPECT_THAT(base->CameraStack(), ElementsAre(Ref<Camera>(first), Ref<Camera>(second)));
}

// With `self` set, the owner is offered to its own stack and `candidate` is not read.
struct RefusedStackRow {
    std::string name;
    CameraRenderType owner;
    CameraRenderType candidate;
    bool self;
};

class CameraStackRefusedTest : public RenderFixture, public ::testing::WithParamInterface<RefusedStackRow> {};

// The second row offers an overlay, which a base camera would accept, so that refusal comes from
// the owner's type.
const std::vector<RefusedStackRow> kRefusedStackRows = {
    {"BaseCameraIntoAStack", CameraRenderType::Base, CameraRenderType::Base, false},
    {"StackOfAnOverlayCamera", CameraRenderType::Overlay, CameraRenderType::Overlay, false},
    {"CameraIntoItsOwnStack", CameraRenderType::Base, CameraRenderType::Base, true},
};

TEST_P(CameraStackRefusedTest, LeavesTheStackEmpty) {
    Camera* owner = NewCamera("owner", GetParam().owner);
    Camera* candidate = GetParam().self ? owner : NewCamera("candidate", GetParam().candidate);

    EXPECT_FALSE(owner->AddToCameraStack(*candidate));
    EXPECT_THAT(owner->CameraStack(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Camera, CameraStackRefusedTest, ::testing::ValuesIn(kRefusedStackRows),
                         RowName<RefusedStackRow>);

// --- Render pipeline ----------------------------------------------------------------------------

class RenderPipelineTest : public RenderFixture {};

// `popup` is created after `hud` but stacked before it, so creation order would give a different
// sequence. All three cameras have depth 0.
TEST_F(RenderPipelineTest, BaseCameraThenItsOverlaysInStackOrder) {
    Camera* base = NewCamera("base", CameraRenderType::Base);
    Camera* hud = NewCamera("hud", CameraRenderType::Overlay);
    Camera* popup = NewCamera("popup", CameraRenderType::Overlay);
    base->AddToCameraStack(*popup);
    base->AddToCameraStack(*hud);
    RecordEvents();

    RenderPipeline::RenderFrame();

    EXPECT_THAT(Events(),
                ElementsAre("begin:base", "end:base", "begin:popup", "end:popup", "begin:hud", "end:hud"));
}

// Base cameras go by ascending depth: back at -1, front and tie at 5, retyped at 10. Of the equal
// pair, front was created earlier and comes first, and its stack is finished before tie begins.
// The disabled and inactive cameras, at depth 0, would appear between back and front if they were
// not skipped. The unstacked overlay belongs to no base camera and gives no events.
TEST_F(RenderPipelineTest, BaseCamerasRenderInDepthOrderAndSkipWhatCannotRender) {
    Camera* front = NewCamera("front", CameraRenderType::Base, 5);
    NewCamera("back", CameraRenderType::Base, -1);
    NewCamera("tie", CameraRenderType::Base, 5);
    NewCamera("disabled", CameraRenderType::Base, 0)->SetEnabled(false);
    NewCamera("inactive", CameraRenderType::Base, 0)->GetGameObject()->SetActive(false);
    NewCamera("unstacked", CameraRenderType::Overlay, 0);
    Camera* gone = NewCamera("gone", CameraRenderType::Overlay);
    Camera* hidden = NewCamera("hidden", CameraRenderType::Overlay);
    Camera* retyped = NewCamera("retyped", CameraRenderType::Overlay);
    Camera* shown = NewCamera("shown", CameraRenderType::Overlay);
    // The overlays are stacked while still valid and changed afterwards, so the frame itself has
    // to judge the entries again.
    for (Camera* overlay : {gone, hidden, retyped, shown}) {
        front->AddToCameraStack(*overlay);
    }
    DestroyImmediate(gone->GetGameObject());
    hidden->GetGameObject()->SetActive(false);
    // As a base camera it is passed over in front's stack and renders by itself, and depth 10 puts
    // that last.
    retyped->SetRenderType(CameraRenderType::Base);
    retyped->SetDepth(10);
    RecordEvents();

    RenderPipeline::RenderFrame();

    EXPECT_THAT(Events(), ElementsAre("begin:back", "end:back", "begin:front", "end:front", "begin:shown",
                                      "end:shown", "begin:tie", "end:tie", "begin:retyped", "end:retyped"));
}

TEST_F(RenderPipelineTest, CameraDestroyedByItsBeginCallbackGetsNoMoreEvents) {
    Camera* base = NewCamera("base", CameraRenderType::Base);
    Camera* overlay = NewCamera("overlay", CameraRenderType::Overlay);
    NewCamera("later", CameraRenderType::Base, 1);
    base->AddToCameraStack(*overlay);
    // Subscribed before the recorder, this callback runs first. Once base is destroyed, the
    // remaining begin callback is skipped for it, so even "begin:base" is absent, and its end
    // event and stacked overlay drop out too. The frame still goes on to `later`.
    RenderPipeline::SubscribeBeginCameraRendering([](Camera& camera) {
        if (camera.GetGameObject()->Name() == "base") {
            DestroyImmediate(camera.GetGameObject());
        }
    });
    RecordEvents();

    RenderPipeline::RenderFrame();

    EXPECT_THAT(Events(), ElementsAre("begin:later", "end:later"));
}

// The begin callback is removed before the first frame, and removing it again returns false. The
// end callback counts that frame, then Reset drops it, so the second frame does not raise the
// count to 2.
TEST_F(RenderPipelineTest, UnsubscribedAndResetCallbacksAreNotCalled) {
    NewCamera("base", CameraRenderType::Base);
    int begins = 0;
    int ends = 0;
    const auto begin = RenderPipeline::SubscribeBeginCameraRendering([&begins](Camera&) { ++begins; });
    RenderPipeline::SubscribeEndCameraRendering([&ends](Camera&) { ++ends; });

    EXPECT_TRUE(RenderPipeline::UnsubscribeBeginCameraRendering(begin));
    EXPECT_FALSE(RenderPipeline::UnsubscribeBeginCameraRendering(begin));
    RenderPipeline::RenderFrame();
    RenderPipeline::Reset();
    RenderPipeline::RenderFrame();

    EXPECT_EQ(begins, 0);
    EXPECT_EQ(ends, 1);
}

// --- Shader globals -----------------------------------------------------------------------------

class ShaderGlobalsTest : public RenderFixture {};

// Ints and floats share one number per name, while a vector under that name is stored separately.
// The int 3 therefore survives the vector write and reads as 3 as a float. The float 2.75 reads as
// the int 2: the fraction is cut off, not rounded. Unset names read as zero.
TEST_F(ShaderGlobalsTest, IntsAndFloatsShareANameAndResetForgetsEverything) {
    EXPECT_EQ(ShaderGlobals::GetGlobalFloat("_Fade"), 0);
    ShaderGlobals::SetGlobalInt("_Fade", 3);
    ShaderGlobals::SetGlobalVector("_Fade", {1, 2, 3, 4});
    EXPECT_EQ(ShaderGlobals::GetGlobalFloat("_Fade"), 3);
    ShaderGlobals::SetGlobalFloat("_Fade", 2.75F);
    EXPECT_EQ(ShaderGlobals::GetGlobalInt("_Fade"), 2);
    EXPECT_EQ(ShaderGlobals::GetGlobalVector("_Fade"), (Vector4{1, 2, 3, 4}));

    ShaderGlobals::Reset();

    EXPECT_EQ(ShaderGlobals::GetGlobalFloat("_Fade"), 0);
    EXPECT_EQ(ShaderGlobals::GetGlobalVector("_Fade"), Vector4{});
}

// --- Animation ----------------------------------------------------------------------------------

struct PlayRow {
    std::string name;
    double length;
    bool loop;
    double timeScale;
    // Seconds before scaling; the clip advances by `runSeconds * timeScale`.
    double runSeconds;
    bool playing;
};

class AnimationPlayTest : public RenderFixture, public ::testing::WithParamInterface<PlayRow> {};

// At half speed, 0.9 seconds advance the clip by 0.45, short of its 0.5, and 1.1 seconds by 0.55,
// past its end. At scale 0 it does not advance at all. The looping row runs for four clip lengths.
const std::vector<PlayRow> kPlayRows = {
    {"PlaysBeforeItsLengthHasPassed", 0.5, false, 1, 0.4, true},
    {"EndsOnceItsLengthHasPassed", 0.5, false, 1, 0.6, false},
    {"LoopingClipKeepsPlaying", 0.5, true, 1, 2, true},
    {"PausedGameTimeHoldsIt", 0.5, false, 0, 2, true},
    {"HalfSpeedTakesTwiceAsLong", 0.5, false, 0.5, 0.9, true},
    {"HalfSpeedStillEnds", 0.5, false, 0.5, 1.1, false},
    {"ZeroLengthEndsAtTheFirstFrame", 0, false, 1, 0.1, false},
};

TEST_P(AnimationPlayTest, ClipRunsOnGameTime) {
    auto* animation = GameObject::Create("door")->AddComponent<Animation>();
    animation->AddClip("open", GetParam().length, GetParam().loop);
    Engine().GetTime().SetTimeScale(GetParam().timeScale);
    Frame();

    // Without this check, a clip that never started would look like one that had ended.
    ASSERT_TRUE(animation->Play("open"));
    Engine().RunFor(GetParam().runSeconds);

    EXPECT_EQ(animation->IsPlaying(), GetParam().playing);
    EXPECT_EQ(animation->IsPlaying("open"), GetParam().playing);
}

INSTANTIATE_TEST_SUITE_P(Animation, AnimationPlayTest, ::testing::ValuesIn(kPlayRows), RowName<PlayRow>);

class AnimationTest : public RenderFixture {};

TEST_F(AnimationTest, PlaySwitchesClipsAndRefusesUnknownOnes) {
    auto* animation = GameObject::Create("door")->AddComponent<Animation>();
    animation->AddClip("open", 1);
    animation->AddClip("close", 1);

    EXPECT_FALSE(animation->Play("missing"));
    EXPECT_FALSE(animation->IsPlaying());
    ASSERT_TRUE(animation->Play("open"));
    Engine().RunFor(0.75);
    ASSERT_TRUE(animation->Play("close"));
    EXPECT_FALSE(animation->Play("missing"));
    // `close` is now 0.5 into its 1 second. Had it carried on from the 0.75 reached by `open`, it
    // would be at 1.25 and over, so a switch starts the new clip from its beginning.
    Engine().RunFor(0.5);

    EXPECT_TRUE(animation->IsPlaying("close"));
    EXPECT_FALSE(animation->IsPlaying("open"));
    animation->Stop();
    EXPECT_FALSE(animation->IsPlaying());
}

// Nothing calls Play here. Automatic play is on unless switched off, so the first component starts
// its default clip within the frame, while the second has the same default and stays idle. The
// clips loop, so a started one cannot have run out before the checks.
TEST_F(AnimationTest, DefaultClipStartsByItselfOnlyWhenAsked) {
    GameObject* object = GameObject::Create("door");
    auto* automatic = object->AddComponent<Animation>();
    automatic->AddClip("idle", 1, true);
    automatic->SetDefaultClip("idle");
    auto* manual = object->AddComponent<Animation>();
    manual->AddClip("idle", 1, true);
    manual->SetDefaultClip("idle");
    manual->SetPlayAutomatically(false);

    Frame();

    EXPECT_TRUE(automatic->IsPlaying("idle"));
    EXPECT_FALSE(manual->IsPlaying());
}

} // namespace
} // namespace engine::test
