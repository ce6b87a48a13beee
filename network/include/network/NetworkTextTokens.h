#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/TextToken.h"
#include "engine/Object.h"
#include "net/Callbacks.h"
#include "net/Client.h"
#include "network/NetworkTimer.h"

namespace GameKit {

// Base of the tokens that follow the service client: registered for its callbacks while
// enabled. They show nothing until they start and keep their last text while disabled.
class NetworkClientTextToken : public TextToken,
                               public Net::ConnectionCallbacks,
                               public Net::LobbyCallbacks,
                               public Net::MatchmakingCallbacks,
                               public Net::InRoomCallbacks {
public:
    std::string value() const override { return _value; }

    void OnEnable() override;
    void OnDisable() override;

protected:
    Net::Client* client() const;

    bool _started = false;
    std::string _value;
};

// A number of the current room, 0 outside one; announced only when it changes.
class NetworkRoomNumberTextToken : public NetworkClientTextToken {
public:
    void OnEnable() override;
    void OnFirstFrame() override;

    void OnJoinedRoom() override { Refresh(); }
    void OnLeftRoom() override { Refresh(); }

protected:
    virtual int RoomNumber(const Net::Room& room) const = 0;
    void Refresh();

private:
    std::optional<int> _valueI;
};

// The current room's maximum players.
class NetworkMaxPlayersTextToken : public NetworkRoomNumberTextToken {
public:
    // The service's own key for the room's maximum players.
    static constexpr std::uint8_t kMaxPlayersKey = 255;

    void OnRoomPropertiesUpdated(const Net::PropertyTable& changed) override;

protected:
    int RoomNumber(const Net::Room& room) const override;
};

// The players in the current room.
class NetworkNumPlayersTextToken : public NetworkRoomNumberTextToken {
public:
    void OnPlayerEntered(Net::RoomPlayer& player) override;
    void OnPlayerLeft(Net::RoomPlayer& player) override;

protected:
    int RoomNumber(const Net::Room& room) const override;
};

// The local player's service nickname, optionally followed by " (user id)". Announced on every
// refresh.
class NetworkUserTextToken : public NetworkClientTextToken {
public:
    void SetUserId(bool value) { _userId = value; }
    bool userId() const { return _userId; }

    void OnEnable() override;
    void OnFirstFrame() override;

    void OnConnected() override { RefreshStarted(); }
    void OnConnectedToMaster() override { RefreshStarted(); }
    void OnDisconnected(Net::DisconnectCause cause) override;

private:
    void RefreshStarted();
    void Refresh();

    bool _userId = false;
};

// A diagnostic line: "<state> offline:<0|1> IsMasterClient:<0|1> <label>", the label naming the
// callback that caused the update ("NotConnected" when a refresh finds no connection).
class NetworkClientStateTextToken : public NetworkClientTextToken {
public:
    static constexpr const char* kNotConnected = "NotConnected";

    const std::string& label() const { return _state; }

    void OnEnable() override;
    void OnFirstFrame() override;

    void OnConnected() override { Update("OnConnected"); }
    void OnConnectedToMaster() override { Update("OnConnectedToMaster"); }
    void OnJoinedLobby() override { Update("OnJoinedLobby"); }
    void OnJoinedRoom() override { Update("OnJoinedRoom"); }
    void OnLeftRoom() override { Update("OnLeftRoom"); }
    void OnDisconnected(Net::DisconnectCause cause) override;
    void OnMasterClientSwitched(Net::RoomPlayer& newMaster) override;

private:
    void Refresh();
    void Update(std::string label);

    std::string _state;
};

// The remaining time of a network timer, found by name each time the token is enabled. Without
// such a timer the token disables itself on its next frame.
class NetworkTimerTextToken : public TextToken {
public:
    enum class Mode : std::int32_t { Raw = 0, Floor = 1, Round = 2, Ceil = 3 };

    // An enabled token looks the timer up again.
    void SetKey(std::string key);
    const std::string& key() const { return _key; }
    void SetMode(Mode mode) { _mode = mode; }
    Mode mode() const { return _mode; }
    NetworkTimer* timer() const { return _timer.get(); }

    std::string value() const override { return _value; }

    // The number shown for `seconds` left: Round takes halves to the even neighbour.
    static float Number(Mode mode, float seconds);
    // Up to 7 significant digits, no trailing zeros: 3 gives "3", 2.5 gives "2.5".
    static std::string Text(float number);

    void OnEnable() override;
    void OnFrame() override;

private:
    std::string _key;
    Mode _mode = Mode::Raw;
    Engine::Ref<NetworkTimer> _timer;
    std::string _value;
};

}  // namespace GameKit
