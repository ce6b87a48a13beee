/*
 * Checks when the network simulation switches itself on: in an online room, in a development
 * build, with the component enabled and the wish set. Each test builds the component through
 * Create, moves the client in and out of rooms, and reads the result from the client. Room changes
 * drive the component, so settings altered between rooms are judged at the next join.
 */
#include <gtest/gtest.h>

#include "NetworkFixture.h"
#include "engine/Application.h"
#include "network/NetworkSimulation.h"

namespace {

using GameKit::NetworkSimulation;

class NetworkSimulationTest : public Testing::NetworkWorldTest {
protected:
    ~NetworkSimulationTest() override { Engine::Application::SetDevelopmentBuild(development_); }

    // The development flag is set before the component exists, and one frame runs before it is
    // returned, so tests start with a component that is already awake.
    NetworkSimulation& Create(bool wished) {
        Engine::Application::SetDevelopmentBuild(true);
        client();
        auto& simulation =
            world.CreateObject("NetworkSimulation").AddComponent<NetworkSimulation>();
        simulation.SetSimulationEnabled(wished);
        Frame();
        return simulation;
    }
    // The steps are chained with &&, so the room is requested once the client is ready, and the
    // first failure gives false without trying the rest.
    bool JoinOnlineRoom() {
        if (!client().Connect(ServerSettings())) {
            return false;
        }
        return StepUntil([&] { return client().isConnectedAndReady(); }) &&
               client().CreateRoom("", {}, std::nullopt) &&
               StepUntil([&] { return client().currentRoom() != nullptr; });
    }

    bool development_ = Engine::Application::IsDevelopmentBuild();
};

TEST_F(NetworkSimulationTest, AnOnlineRoomInADevelopmentBuildSimulatesAsWished) {
    StartServer();
    Create(true);
    ASSERT_TRUE(JoinOnlineRoom());
    EXPECT_TRUE(client().simulationEnabled());
    const Net::NetworkSimulationSettings& s = client().simulationSettings();
    EXPECT_EQ(s.incomingLag, 100);
    EXPECT_EQ(s.outgoingLag, 100);
    EXPECT_EQ(s.incomingLossPercentage, 1);
    EXPECT_EQ(s.outgoingLossPercentage, 1);
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Warning,
                       "GameKit::NetworkSimulation: Configure: simulation on (OnJoinedRoom)"));
    ASSERT_TRUE(client().LeaveRoom());
    // Leaving an online room takes a round trip to the server, so the switch-off is awaited
    // instead of read at once.
    ASSERT_TRUE(StepUntil([&] { return !client().simulationEnabled(); }));
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Info,
                       "GameKit::NetworkSimulation: Configure: simulation off (OnLeftRoom)"));
}

TEST_F(NetworkSimulationTest, NeverOfflineUnwishedOrInARelease) {
    // The three parts each take away one condition: first the online room, then the wish, then the
    // development build.
    Create(true);
    ASSERT_TRUE(client().ConnectOffline());
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    EXPECT_FALSE(client().simulationEnabled());
    ASSERT_TRUE(client().LeaveRoom());
    client().Disconnect();

    StartServer();
    NetworkSimulation& simulation = *NetworkSimulation::Instance();
    simulation.SetSimulationEnabled(false);
    ASSERT_TRUE(JoinOnlineRoom());
    EXPECT_FALSE(client().simulationEnabled());
    ASSERT_TRUE(client().LeaveRoom());
    // A new room can be requested once the client is back on the server and ready, hence the wait
    // between leaving and creating.
    ASSERT_TRUE(StepUntil([&] { return client().isConnectedAndReady(); }));

    Engine::Application::SetDevelopmentBuild(false);
    simulation.SetSimulationEnabled(true);
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    ASSERT_TRUE(StepUntil([&] { return client().currentRoom() != nullptr; }));
    EXPECT_FALSE(client().simulationEnabled());
}

TEST_F(NetworkSimulationTest, ADisabledComponentHearsNothingMore) {
    StartServer();
    NetworkSimulation& simulation = Create(true);
    simulation.SetEnabled(false);
    // The join happens while the component is disabled, so the room change passes it by although
    // the wish and the build would allow simulation.
    ASSERT_TRUE(JoinOnlineRoom());
    EXPECT_FALSE(client().simulationEnabled());
    simulation.SetEnabled(true);
    // Re-enabled, it hears the next change.
    ASSERT_TRUE(client().LeaveRoom());
    ASSERT_TRUE(StepUntil([&] { return client().isConnectedAndReady(); }));
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    EXPECT_TRUE(StepUntil([&] { return client().simulationEnabled(); }));
}

}  // namespace
