/*
 * Turns disconnect causes and client states into fixed names, and converts a raw number from the
 * network into a disconnect cause. The names match the enumerators and point at string literals,
 * so the views stay valid for the whole run. Numbers should pass through the conversion before
 * being used as a cause, because it maps out-of-range ones to a known value.
 */
#include "net/Types.h"

namespace Net {

// There is no default case, so a compiler that checks enum switches can report an enumerator
// without a name. A value outside the enum falls through to "Unknown".
std::string_view ToString(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None:
            return "None";
        case DisconnectCause::ConnectFailed:
            return "ConnectFailed";
        case DisconnectCause::ServerTimeout:
            return "ServerTimeout";
        case DisconnectCause::ClientTimeout:
            return "ClientTimeout";
        case DisconnectCause::ClientDisconnect:
            return "ClientDisconnect";
        case DisconnectCause::ServerDisconnect:
            return "ServerDisconnect";
        case DisconnectCause::ProtocolMismatch:
            return "ProtocolMismatch";
        case DisconnectCause::InvalidAppId:
            return "InvalidAppId";
        case DisconnectCause::ServerFull:
            return "ServerFull";
        case DisconnectCause::MalformedMessages:
            return "MalformedMessages";
        case DisconnectCause::MessageFlood:
            return "MessageFlood";
        case DisconnectCause::ServerShutdown:
            return "ServerShutdown";
        case DisconnectCause::HandshakeTimeout:
            return "HandshakeTimeout";
        case DisconnectCause::TooManySessions:
            return "TooManySessions";
        case DisconnectCause::IdleTimeout:
            return "IdleTimeout";
    }
    return "Unknown";
}

// Relies on IdleTimeout having the highest value. A cause added after it would arrive as
// ServerDisconnect until this bound is moved. The value is unsigned, so one comparison covers the
// whole range, and a number this build doesn't know still reads as the server ending the
// connection.
DisconnectCause DisconnectCauseFromWire(std::uint32_t value) {
    if (value <= static_cast<std::uint32_t>(DisconnectCause::IdleTimeout)) {
        return static_cast<DisconnectCause>(value);
    }
    return DisconnectCause::ServerDisconnect;
}

// Handled like the causes above: a new state needs its own case here, or it reads as "Unknown".
std::string_view ToString(ClientState state) {
    switch (state) {
        case ClientState::Idle:
            return "Idle";
        case ClientState::Connecting:
            return "Connecting";
        case ClientState::Authenticating:
            return "Authenticating";
        case ClientState::Ready:
            return "Ready";
        case ClientState::JoiningLobby:
            return "JoiningLobby";
        case ClientState::JoinedLobby:
            return "JoinedLobby";
        case ClientState::Joining:
            return "Joining";
        case ClientState::Joined:
            return "Joined";
        case ClientState::Leaving:
            return "Leaving";
        case ClientState::Disconnecting:
            return "Disconnecting";
        case ClientState::Disconnected:
            return "Disconnected";
    }
    return "Unknown";
}

}  // namespace Net
