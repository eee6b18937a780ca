#pragma once

#include "skype/NotificationRecord.h"

namespace zo {

// What the application does with Skype's lines, one operation per routed
// kind. The main window implements it; every operation runs on the
// user-interface thread with the parsed line.
class NotificationHandlers {
public:
    virtual ~NotificationHandlers() = default;

    virtual void OnCall(const NotificationRecord& record) = 0;              // CALL
    virtual void OnChatMessage(const NotificationRecord& record) = 0;       // MESSAGE
    virtual void OnConnectionStatus(const NotificationRecord& record) = 0;  // CONNSTATUS
    virtual void OnCurrentUserHandle(const NotificationRecord& record) = 0;
    virtual void OnActiveCalls(const NotificationRecord& record) = 0;  // CALLS
    virtual void OnSkypeVersion(const NotificationRecord& record) = 0;
    virtual void OnAudioIn(const NotificationRecord& record) = 0;
    virtual void OnVideoIn(const NotificationRecord& record) = 0;
};

// Hands the record to the handler of its kind. USER, USERSTATUS, USERS,
// AUDIO_OUT and lines that are not routed are ignored. Returns whether a
// handler ran.
bool DispatchNotification(const NotificationRecord& record, NotificationHandlers& handlers);

}  // namespace zo
