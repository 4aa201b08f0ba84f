#pragma once
// The receiving side of notification delivery.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Result.h"

namespace Oryx {

class LNotification;
class LNotificationDistributor;

class LNotificationReceiver : public virtual LRefCountedObject {
public:
    // Called once per delivery. The sender holds references to the receiver
    // and to the notification for the length of the call.
    virtual ORYXRESULT ReceiveNotification(LNotificationDistributor* sender, LNotification* notification) = 0;
    // Called when `distributor` shuts down its registrations; `id` is the
    // interned identifier of the registration concerned.
    virtual ORYXRESULT OnDistributorRelease(LNotificationDistributor* distributor, const char16_t* id) = 0;

    ~LNotificationReceiver() override = default;
};

} // namespace Oryx
