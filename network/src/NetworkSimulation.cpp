/*
 * Switches the client's simulated lag, jitter and loss on or off to match the current build,
 * connection and room. The component becomes a callback target on its first frame, and Configure
 * compares the wanted state with the client's and acts only on a difference.
 */
#include "network/NetworkSimulation.h"

#include <string>

#include "core/Logger.h"
#include "engine/Application.h"
#include "network/NetworkClient.h"

namespace GameKit {

void NetworkSimulation::OnFirstFrame() {
    // A duplicate stops here with _started unset, so OnEnable will not register it later either.
    if (InstanceDoNotFind() != this) {
        return;
    }
    _started = true;
    Register();
    Configure("Start");
}

void NetworkSimulation::OnEnable() {
    // The first enabling comes before the first frame, where OnFirstFrame registers instead; this
    // serves later ones.
    if (_started) {
        Register();
    }
}

void NetworkSimulation::OnDisable() {
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->RemoveCallbackTarget(this);
    }
}

void NetworkSimulation::Register() {
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->AddCallbackTarget(this);
    }
}

void NetworkSimulation::Configure(std::string_view cause) {
    Net::Client* client = NetworkClient::Of(world());
    if (client == nullptr) {
        Logger::LogError(this, "Configure: null client");
        return;
    }
    const bool wanted = Engine::Application::IsDevelopmentBuild() &&
                        client->isConnectedAndReady() && !client->offlineMode() &&
                        client->inRoom() && _isSimulationEnabled;
    // The values below are therefore copied only when simulation goes from off to on.
    if (client->simulationEnabled() == wanted) {
        return;
    }
    client->SetSimulationEnabled(wanted);
    const std::string line = std::string("Configure: simulation ") + (wanted ? "on" : "off") +
                             " (" + std::string(cause) + ")";
    if (wanted) {
        Logger::LogWarning(this, line);
        Net::NetworkSimulationSettings& settings = client->simulationSettings();
        settings.incomingLag = _incomingLag;
        settings.outgoingLag = _outgoingLag;
        settings.incomingJitter = _incomingJitter;
        settings.outgoingJitter = _outgoingJitter;
        settings.incomingLossPercentage = _incomingLossPercentage;
        settings.outgoingLossPercentage = _outgoingLossPercentage;
    } else {
        Logger::Log(this, line);
    }
}

}  // namespace GameKit
