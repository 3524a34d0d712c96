/*
 * Registers the shell's component classes with the engine's type registry, pairing each C++ type
 * with the name it is looked up by. The registrations run as one braced list whose results are
 * then checked in order. The caller gets the first failure in that order, or success when there is
 * none.
 */
#include "core/ShellTypes.h"

#include "core/ConstMgr.h"
#include "core/CoroutineMgr.h"
#include "core/GameMgr.h"
#include "core/IncludeEverything.h"
#include "core/LogMgr.h"
#include "core/MonitorMgr.h"
#include "core/NotificationCentre.h"
#include "core/UpdateMgr.h"
#include "engine/TypeRegistry.h"
#include "launcher/LoginInputPanel.h"
#include "launcher/LoginMessageBoxInputView.h"
#include "launcher/LoginMessageBoxTipsView.h"
#include "launcher/LoginPermissionView.h"
#include "launcher/LoginUpdatePanel.h"
#include "launcher/LoginView.h"
#include "launcher/ReturnLoginSceneLogic.h"
#include "launcher/TextInputController.h"
#include "sdk/AdSDKMgr.h"
#include "sdk/LoginSDKMgr.h"
#include "sdk/LoginSDK_Sunmote.h"
#include "sdk/PaySDKMgr.h"
#include "sdk/StatisticSDKMgr.h"
#include "sdk/WhatTheFuckSDKMgr.h"

engine::Status RegisterShellTypes(engine::TypeRegistry& registry) {
    // The whole list is built before the loop body first runs, so every `Register` call is made,
    // in the order written, even when an early one fails. If the second and fifth fail, the others
    // are still attempted and the second's status is returned. The array of results lives until
    // the loop ends, which keeps the reference valid.
    for (const engine::Status& registered : {
             registry.Register<GameMgr>("GameMgr"),
             registry.Register<ConstMgr>("ConstMgr"),
             registry.Register<IncludeEverything>("IncludeEverything"),
             registry.Register<LogMgr>("LogMgr"),
             registry.Register<UpdateMgr>("UpdateMgr"),
             registry.Register<MonitorMgr>("MonitorMgr"),
             registry.Register<CoroutineMgr>("CoroutineMgr"),
             registry.Register<NotificationCentre>("NotificationCentre"),
             registry.Register<PaySDKMgr>("PaySDKMgr"),
             registry.Register<LoginSDKMgr>("LoginSDKMgr"),
             registry.Register<StatisticSDKMgr>("StatisticSDKMgr"),
             registry.Register<AdSDKMgr>("AdSDKMgr"),
             registry.Register<WhatTheFuckSDKMgr>("WhatTheFuckSDKMgr"),
             registry.Register<LoginSDK_Sunmote>("LoginSDK_Sunmote"),
             registry.Register<LoginView>("LoginView"),
             registry.Register<LoginPermissionView>("LoginPermissionView"),
             registry.Register<LoginUpdatePanel>("LoginUpdatePanel"),
             registry.Register<LoginMessageBoxTipsView>("LoginMessageBoxTipsView"),
             registry.Register<LoginMessageBoxInputView>("LoginMessageBoxInputView"),
             registry.Register<TextInputController>("TextInputController"),
             registry.Register<LoginInputPanel>("LoginInputPanel"),
             registry.Register<ReturnLoginSceneLogic>("ReturnLoginSceneLogic"),
         }) {
        // Returning here hides later failures and undoes nothing: types that did register stay in
        // the registry.
        if (!registered) {
            return registered;
        }
    }
    return engine::Succeeded();
}
