#pragma once
// Clients and distributors with live-object counts for the notification tests.
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationCenterManager.h"
#include "ObjectBase/NotificationClient.h"
#include "ObjectBase/NotificationDistributor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace NotificationTest {

using namespace Oryx;

inline int g_liveClients = 0;
inline int g_liveDistributors = 0;

// Records every delivery in a shared log and may run an action on each.
class TestClient : public LNotificationClient {
public:
    explicit TestClient(std::string name = "", std::vector<std::string>* log = nullptr)
        : m_name(std::move(name)), m_log(log) {
        ++g_liveClients;
    }
    ~TestClient() override { --g_liveClients; }

    ORYXRESULT ReceiveNotification(LNotificationDistributor* sender, LNotification* notification) override {
        ++received;
        lastSender = sender;
        lastNotification = notification;
        if (m_log != nullptr)
            m_log->push_back(m_name);
        if (onReceive)
            onReceive(sender, notification);
        return S_OK;
    }

    int received = 0;
    LNotificationDistributor* lastSender = nullptr;
    LNotification* lastNotification = nullptr;
    std::function<void(LNotificationDistributor*, LNotification*)> onReceive;

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

class TestDistributor : public LNotificationDistributor {
public:
    TestDistributor() { ++g_liveDistributors; }
    ~TestDistributor() override { --g_liveDistributors; }
};

// Starts each test with the pool off and no centers, and checks that the
// test left no client, distributor, center or notification behind.
class NotificationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        EnableNotificationPool(false);
        m_notifications = LNotification::GetLiveCount();
        m_centers = LNotificationCenter::GetLiveCount();
    }
    void TearDown() override {
        ReleaseNotificationCenterManager();
        EnableNotificationPool(false);
        EXPECT_EQ(g_liveClients, 0);
        EXPECT_EQ(g_liveDistributors, 0);
        EXPECT_EQ(LNotificationCenter::GetLiveCount(), m_centers);
        EXPECT_EQ(LNotification::GetLiveCount(), m_notifications);
        EXPECT_EQ(LNotificationDistributor::GetDistributorsWithRegistrationsCount(), 0);
    }

private:
    int m_notifications = 0;
    int m_centers = 0;
};

} // namespace NotificationTest
