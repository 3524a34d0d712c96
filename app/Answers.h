#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"

namespace app {

/// What the player can answer.
enum class Answer { Confirm, Cancel, Back, Agree, Quit };

/// What is waiting for an answer.
enum class Question { MessageBox, Agreement };

/// One of the five words, case-insensitive, surrounding blanks ignored; no value otherwise.
std::optional<Answer> ParseAnswer(std::string_view word);
std::string_view AnswerName(Answer answer);
/// "a box" or "the agreement screen", for messages.
std::string_view QuestionName(Question question);

/// The outcome of asking a source for the next answer.
struct AnswerPoll {
    enum class State {
        /// `Value` holds the answer.
        Ready,
        /// Nothing yet; ask again in a later frame.
        Waiting,
        /// There will be no more answers; `Message` says why, for the player.
        Exhausted,
        /// Input that is no answer; `Message` says so. Ask again for the next one.
        Unreadable,
    };
    State Status = State::Waiting;
    Answer Value = Answer::Confirm;
    /// Where the answer came from ("answers.txt line 3", "standard input"), for messages.
    std::string Origin;
    std::string Message;
};

/// Where answers come from: the player, a script or the blanket "yes". Main thread only.
class AnswerSource {
public:
    virtual ~AnswerSource() = default;
    /// Takes the next answer for `question`; an answer taken is consumed.
    virtual AnswerPoll Next(Question question) = 0;
    /// Whether an answer that does not fit its question ends the run (a script out of step with the
    /// client) rather than being reported and skipped (a person mistyping).
    virtual bool MismatchEndsRun() const = 0;
};

/// `--yes`: agree on the agreement screen, confirm every box.
class YesAnswers final : public AnswerSource {
public:
    AnswerPoll Next(Question question) override;
    bool MismatchEndsRun() const override { return true; }
};

/// `--answers FILE`: the answers of a file, in order; empty lines and lines starting with '#' are
/// skipped. Once they are used up, every question gets `Exhausted`.
class ScriptedAnswers final : public AnswerSource {
public:
    /// `sourceName` names the file in messages. A line that is no answer is an error naming it.
    static engine::Result<std::shared_ptr<ScriptedAnswers>> Parse(std::string_view text, std::string sourceName);
    static engine::Result<std::shared_ptr<ScriptedAnswers>> Load(const std::filesystem::path& file);

    AnswerPoll Next(Question question) override;
    bool MismatchEndsRun() const override { return true; }
    std::size_t Remaining() const { return _answers.size() - _next; }

private:
    struct Line {
        Answer Value;
        std::size_t Number;
    };
    ScriptedAnswers(std::vector<Line> answers, std::string sourceName);

    std::vector<Line> _answers;
    std::size_t _next = 0;
    std::string _sourceName;
};

/// Answers typed line by line (standard input): lines arrive through `Push` as the reader hands
/// them to the main thread, and `End` marks the end of the input. An empty line is the Return key:
/// confirm on a box, agree on the agreement screen. Lines that arrive before a question are kept
/// for it.
class LineAnswers final : public AnswerSource {
public:
    /// `sourceName` names the input in messages ("standard input").
    explicit LineAnswers(std::string sourceName = "standard input");

    void Push(std::string line);
    void End();

    AnswerPoll Next(Question question) override;
    bool MismatchEndsRun() const override { return false; }

private:
    std::string _sourceName;
    std::deque<std::string> _lines;
    bool _ended = false;
};

} // namespace app
