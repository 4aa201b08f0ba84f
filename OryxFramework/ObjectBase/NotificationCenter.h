#pragma once
// A named place to which any thread may post: a distributor whose own queue
// delivers into it.
#include "ObjectBase/NotificationDistributor.h"
#include "ObjectBase/NotificationQueue.h"
#include "Utilities/Storage/String.h"

namespace Oryx {

class LNotificationCenter : public LNotificationDistributor, public LNotificationQueue {
public:
    // The queue delivers into the center itself (an internal self-reference).
    explicit LNotificationCenter(const String& name);
    ~LNotificationCenter() override;

    const String& GetName() const noexcept { return m_name; }

    // Shuts down the registrations and drops the queue's self-reference,
    // then applies the usual test.
    ORYXRESULT ReleaseInternalReferences() override;

    // Live centers in the process.
    static std::int32_t GetLiveCount() noexcept;

private:
    String m_name;
};

} // namespace Oryx
