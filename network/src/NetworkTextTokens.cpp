/*
 * Turns client, room and timer state into short texts and tells listeners when they may need
 * redrawing. The client tokens register as callback targets while enabled and rebuild their text
 * when an event concerns them. The _started flag holds back publishing until the first frame, and
 * re-enabling refreshes the text because events were missed in between. The timer token has no
 * events to rely on, so it reads its timer on each frame.
 */
#include "network/NetworkTextTokens.h"

#include <cmath>

#include <fmt/format.h>

#include "core/StringUtils.h"
#include "net/Room.h"
#include "network/NetworkClient.h"
#include "network/NetworkTimerManager.h"

namespace GameKit {

// ---------------------------------------------------------------- client tokens

Net::Client* NetworkClientTextToken::client() const {
    return NetworkClient::Of(world());
}

void NetworkClientTextToken::OnEnable() {
    if (Net::Client* c = client()) {
        c->AddCallbackTarget(this);
    }
}

void NetworkClientTextToken::OnDisable() {
    if (Net::Client* c = client()) {
        c->RemoveCallbackTarget(this);
    }
}

void NetworkRoomNumberTextToken::OnEnable() {
    NetworkClientTextToken::OnEnable();
    Refresh();
}

void NetworkRoomNumberTextToken::OnFirstFrame() {
    _started = true;
    Refresh();
}

// Shared by the tokens that show one number of the room; the subclass supplies it through
// RoomNumber. Outside a room, or without a ready connection, the number is 0.
void NetworkRoomNumberTextToken::Refresh() {
    if (!_started) {
        return;
    }
    const Net::Client* c = client();
    const Net::Room* room = c != nullptr && c->isConnectedAndReady() ? c->currentRoom() : nullptr;
    const int n = room != nullptr ? RoomNumber(*room) : 0;
    // Compares the integers, so an unchanged number neither builds a string nor disturbs
    // listeners.
    if (_valueI == n) {
        return;
    }
    _valueI = n;
    _value = std::to_string(n);
    InvokeOnChange();
}

// Room updates carry only some keys, so others are ignored here.
void NetworkMaxPlayersTextToken::OnRoomPropertiesUpdated(const Net::PropertyTable& changed) {
    if (changed.Contains(Net::PropertyKey(kMaxPlayersKey))) {
        Refresh();
    }
}

int NetworkMaxPlayersTextToken::RoomNumber(const Net::Room& room) const {
    return room.maxPlayers();
}

void NetworkNumPlayersTextToken::OnPlayerEntered(Net::RoomPlayer& player) {
    (void)player;
    Refresh();
}

void NetworkNumPlayersTextToken::OnPlayerLeft(Net::RoomPlayer& player) {
    (void)player;
    Refresh();
}

int NetworkNumPlayersTextToken::RoomNumber(const Net::Room& room) const {
    return room.playerCount();
}

void NetworkUserTextToken::OnEnable() {
    NetworkClientTextToken::OnEnable();
    RefreshStarted();
}

void NetworkUserTextToken::OnFirstFrame() {
    _started = true;
    Refresh();
}

void NetworkUserTextToken::OnDisconnected(Net::DisconnectCause cause) {
    (void)cause;
    RefreshStarted();
}

void NetworkUserTextToken::RefreshStarted() {
    if (_started) {
        Refresh();
    }
}

// Gives the nickname alone or, with _userId set, the form "name (id)". It notifies listeners even
// if the text stayed the same.
void NetworkUserTextToken::Refresh() {
    const Net::Client* c = client();
    _value = StringUtils::ToStringSafe(c != nullptr ? &c->nickname() : nullptr);
    if (_userId) {
        // The id the server confirmed, else the one this client asked for.
        const std::string* id = nullptr;
        if (c != nullptr) {
            id = !c->userId().empty() ? &c->userId() : &c->authValues().userId;
        }
        _value += " (" + StringUtils::ToStringSafe(id) + ")";
    }
    InvokeOnChange();
}

void NetworkClientStateTextToken::OnEnable() {
    NetworkClientTextToken::OnEnable();
    if (_started) {
        Refresh();
    }
}

void NetworkClientStateTextToken::OnFirstFrame() {
    _started = true;
    Refresh();
}

void NetworkClientStateTextToken::OnDisconnected(Net::DisconnectCause cause) {
    (void)cause;
    Update("OnDisconnected");
}

// The master flag is part of the text, so it is rebuilt with the label unchanged. Update takes its
// argument by value, so passing _state hands over a copy and moving that back is harmless.
void NetworkClientStateTextToken::OnMasterClientSwitched(Net::RoomPlayer& newMaster) {
    (void)newMaster;
    Update(_state);
}

// Works out the label from the client's present condition, for moments when no event has supplied
// one, such as after enabling.
void NetworkClientStateTextToken::Refresh() {
    const Net::Client* c = client();
    if (c == nullptr || !c->isConnected()) {
        Update(kNotConnected);
        return;
    }
    // One server serves everything: in a room it is the game server, elsewhere the master.
    if (c->inRoom()) {
        Update("OnJoinedRoom");
    } else {
        Update(c->inLobby() ? "OnJoinedLobby" : "OnConnectedToMaster");
    }
}

// The label is remembered even before the start, but OnFirstFrame then replaces it through
// Refresh. Without a client the text shows Idle with both flags 0.
void NetworkClientStateTextToken::Update(std::string label) {
    _state = std::move(label);
    if (!_started) {
        return;
    }
    const Net::Client* c = client();
    const Net::ClientState state = c != nullptr ? c->state() : Net::ClientState::Idle;
    const bool offline = c != nullptr && c->offlineMode();
    const bool master = c != nullptr && c->isMasterClient();
    _value = std::string(Net::ToString(state)) + " offline:" + (offline ? "1" : "0") +
             " IsMasterClient:" + (master ? "1" : "0") + " " + _state;
    InvokeOnChange();
}

// ---------------------------------------------------------------- timer token

float NetworkTimerTextToken::Number(Mode mode, float seconds) {
    switch (mode) {
        case Mode::Raw:
            return seconds;
        case Mode::Floor:
            return std::floor(seconds);
        case Mode::Round: {
            // Halves go to the even neighbour whatever the floating-point rounding mode is.
            const float lower = std::floor(seconds);
            const float fraction = seconds - lower;
            // Examples: 2.5 has the even lower neighbour 2 and gives 2, while 3.5 gives 4. Since
            // floor goes downwards, -2.5 has lower -3 and gives -2.
            if (fraction == 0.5f) {
                return std::fmod(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
            }
            return std::round(seconds);
        }
        case Mode::Ceil:
            return std::ceil(seconds);
    }
    // Reached only by a mode value outside the enumeration, which is treated as Raw.
    return seconds;
}

std::string NetworkTimerTextToken::Text(float number) {
    // Negative zero compares equal to zero, so a ceiling of -0.4 is caught here too.
    if (number == 0.0f) {
        return "0";  // never "-0"
    }
    // Seven significant digits without trailing zeros: 3.0 is shown as "3" and 0.25 as "0.25".
    return fmt::format("{:.7g}", number);
}

// The key is looked up only on enabling, so an active token repeats that step by hand. An inactive
// one finds the new timer when it is next enabled.
void NetworkTimerTextToken::SetKey(std::string key) {
    _key = std::move(key);
    if (isActiveAndEnabled()) {
        OnEnable();
    }
}

void NetworkTimerTextToken::OnEnable() {
    NetworkTimerManager* manager = NetworkTimerManager::Instance();
    _timer = manager != nullptr ? manager->FindTimer(_key) : nullptr;
}

void NetworkTimerTextToken::OnFrame() {
    const NetworkTimer* timer = _timer.get();
    // With no timer to show, the token disables itself rather than test again on each frame, and
    // keeps its last text. Enabling it again repeats the lookup.
    if (timer == nullptr) {
        SetEnabled(false);
        return;
    }
    // Stays 0 for a timer that is invalid, has no duration or reports no remaining time.
    float number = 0.0f;
    if (timer->isValid() && timer->hasDuration()) {
        if (const std::optional<float> remaining = timer->GetRemainingTime()) {
            number = Number(_mode, *remaining);
        }
    }
    std::string text = Text(number);
    // Listeners are told only when the visible text differs. In Ceil mode 9.8 and 9.2 both give
    // "10", so the frames between them cause no redraw.
    if (text != _value) {
        _value = std::move(text);
        InvokeOnChange();
    }
}

}  // namespace GameKit
