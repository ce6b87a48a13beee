#pragma once

#include <string_view>

#include "core/Singleton.h"
#include "net/Callbacks.h"

namespace GameKit {

// Switches the service client's simulation of lag, jitter and loss on while a development build
// is in an online room and the simulation is wished, and off otherwise. Every change of
// connection or room re-evaluates it; release builds never simulate.
class NetworkSimulation : public Singleton<NetworkSimulation>,
                          public Net::ConnectionCallbacks,
                          public Net::MatchmakingCallbacks {
public:
    bool SingletonDontDestroyOnLoad() const override { return true; }

    bool isSimulationEnabled() const { return _isSimulationEnabled; }
    void SetSimulationEnabled(bool value) { _isSimulationEnabled = value; }
    void SetLag(int incomingMs, int outgoingMs) {
        _incomingLag = incomingMs;
        _outgoingLag = outgoingMs;
    }
    void SetJitter(int incomingMs, int outgoingMs) {
        _incomingJitter = incomingMs;
        _outgoingJitter = outgoingMs;
    }
    void SetLossPercentage(int incoming, int outgoing) {
        _incomingLossPercentage = incoming;
        _outgoingLossPercentage = outgoing;
    }
    bool started() const { return _started; }

    void OnFirstFrame() override;
    void OnEnable() override;
    void OnDisable() override;

    void OnConnected() override { Configure("OnConnected"); }
    void OnConnectedToMaster() override { Configure("OnConnectedToMaster"); }
    void OnDisconnected(Net::DisconnectCause) override { Configure("OnDisconnected"); }
    void OnJoinedRoom() override { Configure("OnJoinedRoom"); }
    void OnLeftRoom() override { Configure("OnLeftRoom"); }

private:
    void Register();
    void Configure(std::string_view cause);

    bool _isSimulationEnabled = false;
    int _incomingLag = 100;
    int _outgoingLag = 100;
    int _incomingJitter = 0;
    int _outgoingJitter = 0;
    int _incomingLossPercentage = 1;
    int _outgoingLossPercentage = 1;
    bool _started = false;
};

}  // namespace GameKit
