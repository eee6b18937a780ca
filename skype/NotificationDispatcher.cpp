/*
 * Sends each parsed notification to the handler method for its kind, calling at most one method
 * per record. It returns true when a handler ran and false for every other kind.
 */
#include "skype/NotificationDispatcher.h"

#include "skype/SkypeNames.h"

namespace zo {

bool DispatchNotification(const NotificationRecord& record, NotificationHandlers& handlers) {
    switch (record.kind) {
        case kCmdCall:
            handlers.OnCall(record);
            return true;
        case kCmdMessage:
            handlers.OnChatMessage(record);
            return true;
        case kCmdConnStatus:
            handlers.OnConnectionStatus(record);
            return true;
        case kCmdCurrentUserHandle:
            handlers.OnCurrentUserHandle(record);
            return true;
        case kCmdCalls:
            handlers.OnActiveCalls(record);
            return true;
        case kCmdSkypeVersion:
            handlers.OnSkypeVersion(record);
            return true;
        case kCmdAudioIn:
            handlers.OnAudioIn(record);
            return true;
        case kCmdVideoIn:
            handlers.OnVideoIn(record);
            return true;
        // The name-value kinds the parser recognises but that have no handler here, and records
        // whose kind the parser never set, land here.
        default:
            return false;
    }
}

}  // namespace zo
