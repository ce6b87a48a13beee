/*
 * Builds a ServerConfig from JSON text or from a file holding it. Parsing starts from a
 * default-constructed config, so a key that is absent keeps its default. Names are checked first,
 * then values are read with strict types, and the ranges of the limits are checked once all of
 * them are in. The first failure ends the work: the caller gets nullopt and one message in error,
 * and no partly filled config gets out.
 */
#include "server/ServerConfig.h"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/InviteLink.h"

namespace Server {

namespace {

using nlohmann::json;

// Copies one optional member into out. An absent key is a success that leaves out untouched, which
// is how defaults survive. Types are not converted: "7" and 7.0 are both refused for an integer
// field, while a floating field accepts 7 as well as 7.5.
template <class T>
bool Read(const json& object, const char* key, T& out, std::string& error) {
    auto it = object.find(key);
    if (it == object.end()) {
        return true;
    }
    try {
        if constexpr (std::is_same_v<T, std::string>) {
            if (!it->is_string()) {
                throw std::runtime_error("not a string");
            }
            out = it->get<std::string>();
        } else if constexpr (std::is_floating_point_v<T>) {
            if (!it->is_number()) {
                throw std::runtime_error("not a number");
            }
            out = it->get<T>();
        } else {
            if (!it->is_number_integer()) {
                throw std::runtime_error("not an integer");
            }
            // An unsigned JSON number above the long long maximum turns negative in this
            // conversion, so the check for value < 0 refuses it too. Negative numbers are refused
            // for every integer T, even a signed one. With a 16-bit unsigned T, 70000 exceeds
            // 65535 and is refused here instead of being cut to 4464 by the cast.
            const auto value = it->get<long long>();
            // Compared unsigned: the maximum of a size_t does not fit a long long.
            if (value < 0 || static_cast<unsigned long long>(value) >
                                 static_cast<unsigned long long>(std::numeric_limits<T>::max())) {
                throw std::runtime_error("out of range");
            }
            out = static_cast<T>(value);
        }
    } catch (const std::exception& e) {
        // The throws above and those of the JSON library end up here, so a caller sees just a bool
        // and a message such as 'port': not an integer.
        error = std::string("'") + key + "': " + e.what();
        return false;
    }
    return true;
}

// Refuses an object that holds a name outside the known list. Read treats an absent key as fine,
// so without this check a misspelled key would silently leave the default in force. It stops at
// the first unknown name and reports that one alone.
bool CheckKeys(const json& object, std::initializer_list<const char*> known, const char* where,
               std::string& error) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = false;
        for (const char* k : known) {
            found = found || it.key() == k;
        }
        if (!found) {
            error = std::string("unknown key '") + it.key() + "' in " + where;
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<ServerConfig> ServerConfig::FromJsonText(const std::string& text,
                                                       std::string& error) {
    // The false turns off parse exceptions: a syntax error yields a discarded value instead. Empty
    // text ends that way as well, and a valid array or number is refused by the object test.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    ServerConfig config;
    // This list and the reads below must change together. A key that is read but not listed is
    // refused as unknown, and one that is listed but not read is accepted without effect.
    if (!CheckKeys(
            root,
            {"appId", "bindAddress", "port", "httpPort", "remoteConfigPath", "limits",
             "playerTemplate", "aiTemplate", "roomObjectTemplates", "publicUrl", "analyticsPath"},
            "the configuration", error)) {
        return std::nullopt;
    }
    // Read into a local first, so that an empty string in the file can be told apart and does not
    // replace the default path further down.
    std::string remote;
    int httpPort = config.httpPort;
    // Handled without Read because -1 is a legal value here and Read refuses every negative
    // integer. The accepted range is -1 to 65535.
    if (auto it = root.find("httpPort"); it != root.end()) {
        // The type test has to come first: get on a string or an object would throw, and nothing
        // in this method catches it.
        if (!it->is_number_integer() || it->get<long long>() < -1 || it->get<long long>() > 65535) {
            error = "'httpPort': not a port";
            return std::nullopt;
        }
        httpPort = static_cast<int>(it->get<long long>());
    }
    // The chain stops at the first failing read, so error still holds the message of that key when
    // the method returns.
    if (!Read(root, "appId", config.appId, error) ||
        !Read(root, "bindAddress", config.bindAddress, error) ||
        !Read(root, "port", config.port, error) || !Read(root, "remoteConfigPath", remote, error)) {
        return std::nullopt;
    }
    config.httpPort = httpPort;
    if (!Read(root, "playerTemplate", config.playerTemplate, error) ||
        !Read(root, "aiTemplate", config.aiTemplate, error) ||
        !Read(root, "publicUrl", config.publicUrl, error)) {
        return std::nullopt;
    }
    // An empty URL is accepted and skips the normalization. Any other value must pass it, and the
    // normalized form is what the config keeps, not the text as written in the file.
    if (!config.publicUrl.empty()) {
        auto normalized = NormalizePublicUrl(config.publicUrl, error);
        if (!normalized) {
            error = "'publicUrl': " + error;
            return std::nullopt;
        }
        config.publicUrl = *normalized;
    }
    if (auto it = root.find("roomObjectTemplates"); it != root.end()) {
        if (!it->is_array()) {
            error = "'roomObjectTemplates': not a list";
            return std::nullopt;
        }
        // A list in the file replaces the defaults and does not extend them, so an empty list
        // leaves no templates at all. Entries are checked only for being strings; duplicates and
        // empty names are kept as they come.
        config.roomObjectTemplates.clear();
        for (const auto& name : *it) {
            if (!name.is_string()) {
                error = "'roomObjectTemplates': not a list of names";
                return std::nullopt;
            }
            config.roomObjectTemplates.push_back(name.get<std::string>());
        }
    }
    // An empty string counts the same as an absent key: the default stays. The analytics path
    // below follows the same rule.
    if (!remote.empty()) {
        config.remoteConfigPath = remote;
    }
    std::string analytics;
    if (!Read(root, "analyticsPath", analytics, error)) {
        return std::nullopt;
    }
    if (!analytics.empty()) {
        config.analyticsPath = analytics;
    }
    // The range checks live inside this block, so they run only when the file has a "limits"
    // object. Defaults that are used without one do not pass through them.
    if (auto it = root.find("limits"); it != root.end()) {
        if (!it->is_object()) {
            error = "'limits': not an object";
            return std::nullopt;
        }
        const json& l = *it;
        // A reference into config, so each read below writes straight into the result. A failure
        // halfway leaves it partly changed, which does no harm because nullopt is returned in its
        // place.
        Limits& m = config.limits;
        // The JSON names are flat although the members are nested: "linkTtlMs" goes to
        // links.store.ttlMs, for example. A new limit needs an entry here, a read below and, where
        // not every value of its type makes sense, a range check.
        if (!CheckKeys(l,
                       {"maxMessageBytes",
                        "maxClients",
                        "maxRooms",
                        "maxPlayersPerRoom",
                        "maxRoomPropertyBytes",
                        "maxPlayerPropertyBytes",
                        "maxPropertyKeys",
                        "maxEventPayloadBytes",
                        "eventsPerSecond",
                        "eventBurst",
                        "requestsPerSecond",
                        "requestBurst",
                        "posesPerSecond",
                        "poseBurst",
                        "floodSecondsToDisconnect",
                        "malformedToDisconnect",
                        "maxObjectsPerActor",
                        "maxRoomObjects",
                        "maxPlayerTtlMs",
                        "maxEmptyRoomTtlMs",
                        "handshakeTimeoutMs",
                        "httpMaxConnections",
                        "httpMaxConnectionsPerAddress",
                        "httpReadTimeoutMs",
                        "httpWriteTimeoutMs",
                        "httpIdleTimeoutMs",
                        "httpMaxHeaderBytes",
                        "httpMaxBodyBytes",
                        "maxSessionsPerAddress",
                        "maxRoomsPerAddress",
                        "idleTimeoutMs",
                        "outsideRoomTimeoutMs",
                        "roomCreationsPerSecond",
                        "roomCreationBurst",
                        "addressRoomCreationsPerSecond",
                        "addressRoomCreationBurst",
                        "failedJoinsPerSecond",
                        "failedJoinBurst",
                        "addressFailedJoinsPerSecond",
                        "addressFailedJoinBurst",
                        "maxObjectCoordinate",
                        "maxLoopBusy",
                        "passIntervalMicros",
                        "socketBufferBytes",
                        "linkCapacity",
                        "linkTtlMs",
                        "linkMinAgeToEvictMs",
                        "linksPerSecond",
                        "linkBurst",
                        "analyticsMaxBodyBytes",
                        "analyticsPerSecond",
                        "analyticsBurst"},
                       "'limits'", error)) {
            return std::nullopt;
        }
        // These reads check only the JSON type and whether the number fits the member. Meaningful
        // ranges come afterwards, when values that depend on each other are all known.
        if (!Read(l, "maxMessageBytes", m.maxMessageBytes, error) ||
            !Read(l, "maxClients", m.maxClients, error) ||
            !Read(l, "maxRooms", m.maxRooms, error) ||
            !Read(l, "maxPlayersPerRoom", m.maxPlayersPerRoom, error) ||
            !Read(l, "maxRoomPropertyBytes", m.maxRoomPropertyBytes, error) ||
            !Read(l, "maxPlayerPropertyBytes", m.maxPlayerPropertyBytes, error) ||
            !Read(l, "maxPropertyKeys", m.maxPropertyKeys, error) ||
            !Read(l, "maxEventPayloadBytes", m.maxEventPayloadBytes, error) ||
            !Read(l, "eventsPerSecond", m.eventsPerSecond, error) ||
            !Read(l, "eventBurst", m.eventBurst, error) ||
            !Read(l, "requestsPerSecond", m.requestsPerSecond, error) ||
            !Read(l, "requestBurst", m.requestBurst, error) ||
            !Read(l, "posesPerSecond", m.posesPerSecond, error) ||
            !Read(l, "poseBurst", m.poseBurst, error) ||
            !Read(l, "floodSecondsToDisconnect", m.floodSecondsToDisconnect, error) ||
            !Read(l, "malformedToDisconnect", m.malformedToDisconnect, error) ||
            !Read(l, "maxObjectsPerActor", m.maxObjectsPerActor, error) ||
            !Read(l, "maxRoomObjects", m.maxRoomObjects, error) ||
            !Read(l, "maxPlayerTtlMs", m.maxPlayerTtlMs, error) ||
            !Read(l, "maxEmptyRoomTtlMs", m.maxEmptyRoomTtlMs, error) ||
            !Read(l, "handshakeTimeoutMs", m.handshakeTimeoutMs, error) ||
            !Read(l, "httpMaxConnections", m.http.maxConnections, error) ||
            !Read(l, "httpMaxConnectionsPerAddress", m.http.maxConnectionsPerAddress, error) ||
            !Read(l, "httpReadTimeoutMs", m.http.readTimeoutMs, error) ||
            !Read(l, "httpWriteTimeoutMs", m.http.writeTimeoutMs, error) ||
            !Read(l, "httpIdleTimeoutMs", m.http.idleTimeoutMs, error) ||
            !Read(l, "httpMaxHeaderBytes", m.http.parser.maxHeaderBytes, error) ||
            !Read(l, "httpMaxBodyBytes", m.http.parser.maxBodyBytes, error) ||
            !Read(l, "maxSessionsPerAddress", m.maxSessionsPerAddress, error) ||
            !Read(l, "maxRoomsPerAddress", m.maxRoomsPerAddress, error) ||
            !Read(l, "idleTimeoutMs", m.idleTimeoutMs, error) ||
            !Read(l, "outsideRoomTimeoutMs", m.outsideRoomTimeoutMs, error) ||
            !Read(l, "roomCreationsPerSecond", m.roomCreationsPerSecond, error) ||
            !Read(l, "roomCreationBurst", m.roomCreationBurst, error) ||
            !Read(l, "addressRoomCreationsPerSecond", m.addressRoomCreationsPerSecond, error) ||
            !Read(l, "addressRoomCreationBurst", m.addressRoomCreationBurst, error) ||
            !Read(l, "failedJoinsPerSecond", m.failedJoinsPerSecond, error) ||
            !Read(l, "failedJoinBurst", m.failedJoinBurst, error) ||
            !Read(l, "addressFailedJoinsPerSecond", m.addressFailedJoinsPerSecond, error) ||
            !Read(l, "addressFailedJoinBurst", m.addressFailedJoinBurst, error) ||
            !Read(l, "maxObjectCoordinate", m.maxObjectCoordinate, error) ||
            !Read(l, "maxLoopBusy", m.maxLoopBusy, error) ||
            !Read(l, "passIntervalMicros", m.passIntervalMicros, error) ||
            !Read(l, "socketBufferBytes", m.socketBufferBytes, error) ||
            !Read(l, "linkCapacity", m.links.store.capacity, error) ||
            !Read(l, "linkTtlMs", m.links.store.ttlMs, error) ||
            !Read(l, "linkMinAgeToEvictMs", m.links.store.minAgeToEvictMs, error) ||
            !Read(l, "linksPerSecond", m.links.perSecond, error) ||
            !Read(l, "linkBurst", m.links.burst, error) ||
            !Read(l, "analyticsMaxBodyBytes", m.analytics.maxBodyBytes, error) ||
            !Read(l, "analyticsPerSecond", m.analytics.perSecond, error) ||
            !Read(l, "analyticsBurst", m.analytics.burst, error)) {
            return std::nullopt;
        }
        const AnalyticsLimits& a = m.analytics;
        // The body limit must lie between 64 and 16384 bytes. The rates are tested as !(x >= 0)
        // and not as x < 0, because the negated form would also refuse a NaN. A rate of 0 passes,
        // a burst of 0.5 does not.
        if (a.maxBodyBytes < 64 || a.maxBodyBytes > 16 * 1024 || !(a.perSecond >= 0) ||
            !(a.burst >= 1)) {
            error = "'limits': an analytics value is outside its range";
            return std::nullopt;
        }
        const LinkLimits& k = m.links;
        // At most ten million links, each with a lifetime of at least one second. A capacity of 0
        // passes this check.
        if (k.store.capacity > 10'000'000 || k.store.ttlMs < 1000 || !(k.perSecond >= 0) ||
            !(k.burst >= 1)) {
            error = "'limits': a link value is outside its range";
            return std::nullopt;
        }
        // maxLoopBusy is a share of the loop's time, above 0 and up to 1; exactly 1 switches off
        // the admission check in BusyReason. The pass interval may be 0 and at most 20000
        // microseconds, which is 20 ms.
        if (m.maxSessionsPerAddress < 1 || m.maxRoomsPerAddress < 1 || m.idleTimeoutMs < 1000 ||
            m.outsideRoomTimeoutMs < 1000 || m.roomCreationsPerSecond < 0 ||
            m.failedJoinsPerSecond < 0 || m.addressRoomCreationsPerSecond < 0 ||
            m.addressFailedJoinsPerSecond < 0 || !(m.maxObjectCoordinate > 0) ||
            !(m.maxLoopBusy > 0 && m.maxLoopBusy <= 1) || m.socketBufferBytes < 64 * 1024 ||
            m.passIntervalMicros < 0 || m.passIntervalMicros > 20'000) {
            error = "'limits': a value is outside its range";
            return std::nullopt;
        }
        // 4095 is also the largest number of peers an ENet host can be created with.
        if (m.maxPlayersPerRoom < 1 || m.maxPlayersPerRoom > 255 || m.maxClients < 1 ||
            m.maxClients > 4095 || m.maxMessageBytes < 256 || m.eventsPerSecond < 0 ||
            m.requestsPerSecond < 0 || m.posesPerSecond < 0) {
            error = "'limits': a value is outside its range";
            return std::nullopt;
        }
        const HttpServerLimits& h = m.http;
        // Both ends are included: 100 ms up to 600000 ms, which is ten minutes.
        auto timeout = [](int ms) { return ms >= 100 && ms <= 10 * 60 * 1000; };
        // The limit per address may not exceed the total. Since defaults take part, a file that
        // only lowers httpMaxConnections below the default per-address value is refused until it
        // lowers that one too. The order of the keys in the file does not matter.
        if (h.maxConnections < 1 || h.maxConnections > 65536 || h.maxConnectionsPerAddress < 1 ||
            h.maxConnectionsPerAddress > h.maxConnections || !timeout(h.readTimeoutMs) ||
            !timeout(h.writeTimeoutMs) || !timeout(h.idleTimeoutMs) ||
            h.parser.maxHeaderBytes < 1024 || h.parser.maxHeaderBytes > 1024 * 1024 ||
            h.parser.maxBodyBytes > 64 * 1024 * 1024) {
            error = "'limits': a value is outside its range";
            return std::nullopt;
        }
    }
    return config;
}

// Reads the whole file and leaves all checking to FromJsonText. Errors get the path in front, so a
// message reads like server.json: 'port': not an integer.
std::optional<ServerConfig> ServerConfig::Load(const std::filesystem::path& path,
                                               std::string& error) {
    // Binary mode hands the bytes to the parser as they are, without newline translation on
    // Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file inserts nothing and sets the fail bit of text, but str() still returns an
    // empty string, which FromJsonText then reports as not being a JSON object.
    text << in.rdbuf();
    auto config = FromJsonText(text.str(), error);
    if (!config) {
        error = path.string() + ": " + error;
    }
    return config;
}

}  // namespace Server
