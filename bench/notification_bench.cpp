// Notification costs with the pool on: synchronous distribution to N
// clients, and posting to a center followed by one processing pass. The
// creation benchmark compares the pool with plain allocation.
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationCenterManager.h"
#include "ObjectBase/NotificationClient.h"
#include "ObjectBase/NotificationDistributor.h"
#include "ObjectBase/NotificationParams.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Oryx;

class SumClient : public LNotificationClient {
public:
    ORYXRESULT ReceiveNotification(LNotificationDistributor*, LNotification* notification) override {
        if (const LValueParam* value = notification->GetParamAs<LValueParam>())
            sum += value->normalized;
        return S_OK;
    }
    double sum = 0;
};

// A value change sent to N clients, as a slider sends "NID_VALUE_CHANGE".
void BM_Distribute(benchmark::State& state) {
    EnableNotificationPool(true);
    const RCPtr<LNotificationDistributor> distributor(new LNotificationDistributor);
    std::vector<RCPtr<SumClient>> clients;
    const char16_t* id = nullptr;
    for (int i = 0; i < state.range(0); ++i) {
        clients.emplace_back(new SumClient);
        id = clients.back()->Register(distributor.Get(), u"NID_VALUE_CHANGE");
    }
    for (auto _ : state) {
        const RCPtr<LNotification> n = CreateNotification(id, CreateValueParam(0.5, 50.0));
        distributor->Distribute(distributor.Get(), n.Get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    for (const auto& client : clients)
        benchmark::DoNotOptimize(client->sum);
    clients.clear();
    EnableNotificationPool(false);
}
BENCHMARK(BM_Distribute)->Arg(1)->Arg(8)->Arg(64);

// A batch of posts to the center "application", then one processing pass
// (the idle pass of the application's message loop) that delivers them to
// one client.
void BM_PostThenProcess(benchmark::State& state) {
    EnableNotificationPool(true);
    const RCPtr<LNotificationCenterManager> manager = GetNotificationCenterManager();
    const RCPtr<LNotificationCenter> center = manager->GetCenter(u"application");
    const RCPtr<SumClient> client(new SumClient);
    const char16_t* id = client->Register(center.Get(), u"NID_PARAM_MODULE_STATE_CHANGE");
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            center->Post(CreateNotification(id, CreateValueParam(0.5, 50.0)));
        manager->ProcessAllCenters(false);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    benchmark::DoNotOptimize(client->sum);
    client->UnregisterAll();
    ReleaseNotificationCenterManager();
    EnableNotificationPool(false);
}
BENCHMARK(BM_PostThenProcess)->Arg(1)->Arg(16)->Arg(256);

// Creating and releasing one notification with the pool on (1) or off (0).
void BM_CreateNotification(benchmark::State& state) {
    EnableNotificationPool(state.range(0) != 0);
    const char16_t* id = RegisterNotificationID(u"NID_MOUSE_MOVE");
    for (auto _ : state) {
        const RCPtr<LNotification> n = CreateNotification(id);
        benchmark::DoNotOptimize(n.Get());
    }
    EnableNotificationPool(false);
}
BENCHMARK(BM_CreateNotification)->Arg(0)->Arg(1);

} // namespace
