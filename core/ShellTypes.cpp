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
#include "sdk/AdSDKMgr.h"
#include "sdk/LoginSDKMgr.h"
#include "sdk/LoginSDK_Sunmote.h"
#include "sdk/PaySDKMgr.h"
#include "sdk/StatisticSDKMgr.h"
#include "sdk/WhatTheFuckSDKMgr.h"

engine::Status RegisterShellTypes(engine::TypeRegistry& registry) {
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
         }) {
        if (!registered) {
            return registered;
        }
    }
    return engine::Succeeded();
}
