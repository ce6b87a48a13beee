/*
 * Turns sessions, addresses and outside text into short strings for log lines; an address that
 * cannot be converted comes out as a question mark.
 */
#include "Session.h"

#include <enet/enet.h>

#include "net/Text.h"

namespace Server {

std::string Describe(const Session& s) {
    return "client #" + std::to_string(s.id);
}

std::string AddressText(std::uint32_t host) {
    ENetAddress a{};
    a.host = host;
    char text[64] = {};
    if (enet_address_get_host_ip(&a, text, sizeof text) != 0) {
        return "?";
    }
    return text;
}

std::string Quoted(std::string_view text) {
    return "'" + Net::Text::EscapeForLog(text) + "'";
}

}  // namespace Server
