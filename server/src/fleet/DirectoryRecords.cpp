/*
 * Turns server records, room records and shared links into JSON text and back, and checks what
 * comes in far more strictly than what goes out. A decoder clears the error, parses the text with
 * ParseObject, reads the fields through one Fields object that writes to the same error string,
 * and only then tests what the values mean. A failed decode gives no value and leaves a reason in
 * the error. A room's name is not in its JSON: it travels beside the value and is handed to the
 * decoder separately.
 */
#include "server/fleet/DirectoryRecords.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <vector>

#include "net/Protocol.h"
#include "net/Text.h"

namespace Server::Fleet {

namespace P = Net::Protocol;

namespace {

// Far above any record the fleet writes: a room's visible properties are a few bytes.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
// Counts decoded bytes. As hex that is 2 * 16384 = 32768 characters, so the largest property text
// still fits in a record of 65536 bytes.
constexpr std::size_t kMaxPropertyBytes = 16 * 1024;

// Writes two digits for a byte, high half first: 0x2f becomes "2f". The property bytes can have
// any value, while a JSON string must be valid UTF-8, so they cannot go into the record as they
// are.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// Only lowercase digits count, as Hex writes them. The -1 keeps a bad character apart from the
// digit 0.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Reverses Hex: "2f" gives 2 * 16 + 15 = 47. The even length is tested first because the loop
// reads text[i + 1]. After a false return, out may still hold the bytes decoded before the bad
// digit, so it must not be used.
bool Unhex(std::string_view text, std::vector<std::uint8_t>& out) {
    if (text.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

// Reads the object's fields with their types checked; the first problem is kept.
class Fields {
public:
    // Both references are kept, so the object and the string must outlive the reader. The string
    // must be empty at the start, since ok() takes any text in it as a failure.
    Fields(const nlohmann::json& object, std::string& error) : object_(object), error_(error) {}

    bool ok() const { return error_.empty(); }

    // A getter that fails returns an empty or zero value and records why. A decoder can therefore
    // read its whole list of fields and test ok() once, before it uses any of them. The limit is
    // in bytes, not characters.
    std::string Text(const char* key, std::size_t maxBytes, bool required = true) {
        const auto it = object_.find(key);
        if (it == object_.end()) {
            if (required) {
                Fail(std::string("no \"") + key + "\"");
            }
            return {};
        }
        if (!it->is_string()) {
            Fail(std::string("\"") + key + "\" is not a string");
            return {};
        }
        // Borrowed by reference so that the length is tested before anything is copied.
        const auto& text = it->get_ref<const std::string&>();
        if (text.size() > maxBytes) {
            Fail(std::string("\"") + key + "\" is too long");
            return {};
        }
        return text;
    }
    // A fraction such as 5.0 is refused, even though its value is whole. An unsigned number above
    // the signed range turns negative when read: 18446744073709551615 becomes -1, which the lower
    // bounds of 0 or 1 used here refuse.
    std::int64_t Integer(const char* key, std::int64_t min, std::int64_t max) {
        const auto it = object_.find(key);
        if (it == object_.end() || !it->is_number_integer()) {
            Fail(std::string("\"") + key + "\" is not an integer");
            return 0;
        }
        const auto value = it->get<std::int64_t>();
        if (value < min || value > max) {
            Fail(std::string("\"") + key + "\" is out of range");
            return 0;
        }
        return value;
    }
    // Only absence is excused. A key that is there with a wrong type or range fails the record
    // like a required one.
    std::optional<std::int64_t> OptionalInteger(const char* key, std::int64_t min,
                                                std::int64_t max) {
        if (object_.find(key) == object_.end()) {
            return std::nullopt;
        }
        return Integer(key, min, max);
    }
    double Number(const char* key, double min, double max) {
        const auto it = object_.find(key);
        if (it == object_.end() || !it->is_number()) {
            Fail(std::string("\"") + key + "\" is not a number");
            return 0;
        }
        const double value = it->get<double>();
        // Comparisons with NaN are false, so the two bounds alone would let it pass.
        if (!std::isfinite(value) || value < min || value > max) {
            Fail(std::string("\"") + key + "\" is out of range");
            return 0;
        }
        return value;
    }
    bool Flag(const char* key) {
        const auto it = object_.find(key);
        if (it == object_.end() || !it->is_boolean()) {
            Fail(std::string("\"") + key + "\" is not a boolean");
            return false;
        }
        return it->get<bool>();
    }
    // Later failures often follow from the first, so they do not overwrite it.
    void Fail(std::string reason) {
        if (error_.empty()) {
            error_ = std::move(reason);
        }
    }

private:
    const nlohmann::json& object_;
    std::string& error_;
};

// The length is tested before parsing, so an oversized value costs no parse. The error is written
// only on failure; a decoder relies on it staying empty otherwise.
std::optional<nlohmann::json> ParseObject(std::string_view text, std::string& error) {
    if (text.size() > kMaxRecordBytes) {
        error = "the value is too long";
        return std::nullopt;
    }
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, tested on
    // the next line.
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "the value is not a JSON object";
        return std::nullopt;
    }
    return j;
}

bool IsPort(std::int64_t port) {
    return port >= 1 && port <= 65535;
}

}  // namespace

// Also used for the room part of a shared link, which follows the same alphabet and length.
bool IsServerId(std::string_view id) {
    if (id.empty() || id.size() > 64) {
        return false;
    }
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Tests characters and total length, not the single labels. Dotted IPv4 addresses pass; a colon
// does not, so neither IPv6 addresses nor a host with its port are accepted.
bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') {
        return false;
    }
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The keys are a contract with DecodeServerRecord, which requires each of them: a key renamed or
// dropped on one side makes servers refuse each other's records.
std::string EncodeServerRecord(const ServerRecord& r) {
    return nlohmann::json{
        {"id", r.id},
        {"udpHost", r.udpHost},
        {"udpPort", r.udpPort},
        {"httpHost", r.httpHost},
        {"httpPort", r.httpPort},
        {"players", r.players},
        {"sessions", r.sessions},
        {"rooms", r.rooms},
        {"maxRooms", r.maxRooms},
        {"maxClients", r.maxClients},
        {"loopBusy", r.loopBusy},
    }
        .dump();
}

// Keys it does not know are ignored, so a record may carry more than is read here.
std::optional<ServerRecord> DecodeServerRecord(std::string_view text, std::string& error) {
    error.clear();
    auto j = ParseObject(text, error);
    if (!j) {
        return std::nullopt;
    }
    Fields f(*j, error);
    ServerRecord r;
    r.id = f.Text("id", 64);
    r.udpHost = f.Text("udpHost", 253);
    // Kept wide until the checks are done. Narrowed at once, 70000 would become 4464 and look like
    // a good port.
    const auto udpPort = f.Integer("udpPort", 1, 65535);
    r.httpHost = f.Text("httpHost", 253);
    const auto httpPort = f.Integer("httpPort", 1, 65535);
    // A million fits in an int, so the casts below lose nothing.
    constexpr std::int64_t kCount = 1'000'000;
    r.players = static_cast<int>(f.Integer("players", 0, kCount));
    r.sessions = static_cast<int>(f.Integer("sessions", 0, kCount));
    r.rooms = static_cast<int>(f.Integer("rooms", 0, kCount));
    r.maxRooms = static_cast<int>(f.Integer("maxRooms", 0, kCount));
    r.maxClients = static_cast<int>(f.Integer("maxClients", 0, kCount));
    r.loopBusy = f.Number("loopBusy", 0, 1000);
    if (!f.ok()) {
        return std::nullopt;
    }
    if (!IsServerId(r.id)) {
        error = "the server id is not 1-64 of A-Za-z0-9_-";
        return std::nullopt;
    }
    if (!IsHostName(r.udpHost) || !IsHostName(r.httpHost)) {
        error = "a host is not a host name or address";
        return std::nullopt;
    }
    if (!IsPort(udpPort) || !IsPort(httpPort)) {
        error = "a port is out of range";
        return std::nullopt;
    }
    r.udpPort = static_cast<std::uint16_t>(udpPort);
    r.httpPort = static_cast<std::uint16_t>(httpPort);
    return r;
}

// FleetAgent::PublishChanges compares this text with the one last published to see whether a room
// changed. A field that differs from call to call would make it publish the room again each time.
std::string EncodeRoomRecord(const RoomRecord& r) {
    std::vector<std::uint8_t> properties;
    P::Writer writer(properties);
    writer.Table(r.lobbyProperties);
    nlohmann::json j = {
        {"lobby", r.lobby.name},
        {"lobbyType", static_cast<int>(r.lobby.type)},
        {"properties", Hex(properties)},
        {"open", r.isOpen},
        {"visible", r.isVisible},
        {"players", r.players},
        {"places", r.places},
        {"maxPlayers", r.maxPlayers},
        {"createdMs", r.createdMs},
    };
    // The key is left out when there is no mode, which keeps "none" apart from mode 0.
    if (r.gameMode) {
        j["GMod"] = *r.gameMode;
    }
    return j.dump();
}

// The name is checked first, as it comes from outside the JSON and no field check covers it.
std::optional<RoomRecord> DecodeRoomRecord(std::string_view name, std::string_view text,
                                           std::string& error) {
    error.clear();
    if (name.empty() || name.size() > P::kMaxNameBytes || !Net::Text::IsCleanName(name)) {
        error = "the room name is empty, too long or holds control characters";
        return std::nullopt;
    }
    auto j = ParseObject(text, error);
    if (!j) {
        return std::nullopt;
    }
    Fields f(*j, error);
    RoomRecord r;
    r.name = std::string(name);
    r.lobby.name = f.Text("lobby", P::kMaxNameBytes);
    const auto lobbyType = f.Integer("lobbyType", 0, 255);
    // The limit is doubled because the text holds two hex digits for a byte.
    const std::string properties = f.Text("properties", kMaxPropertyBytes * 2);
    r.isOpen = f.Flag("open");
    r.isVisible = f.Flag("visible");
    r.players = static_cast<int>(f.Integer("players", 0, 255));
    r.places = static_cast<int>(f.Integer("places", 0, 1'000'000));
    r.maxPlayers = static_cast<int>(f.Integer("maxPlayers", 0, 255));
    r.createdMs = f.Integer("createdMs", 0, std::numeric_limits<std::int64_t>::max());
    if (auto mode = f.OptionalInteger("GMod", 0, 255)) {
        r.gameMode = static_cast<int>(*mode);
    }
    if (!f.ok()) {
        return std::nullopt;
    }
    if (!Net::Text::IsCleanName(r.lobby.name)) {
        error = "the lobby name holds control characters";
        return std::nullopt;
    }
    const auto type = static_cast<Net::LobbyType>(lobbyType);
    // The range check let through 0-255; just these three kinds go on, so the rest of the program
    // does not meet a lobby type without a name.
    if (type != Net::LobbyType::Default && type != Net::LobbyType::SqlLobby &&
        type != Net::LobbyType::AsyncRandomLobby) {
        error = "unknown lobby type " + std::to_string(lobbyType);
        return std::nullopt;
    }
    r.lobby.type = type;
    std::vector<std::uint8_t> bytes;
    if (!Unhex(properties, bytes)) {
        error = "the properties are not lowercase hex";
        return std::nullopt;
    }
    P::Reader reader(bytes);
    reader.Table(r.lobbyProperties);
    if (!reader.ok()) {
        error = "the properties do not decode: " + reader.error();
        return std::nullopt;
    }
    // The reader being ok shows only that a whole table stood at the front. Leftover bytes mean
    // the value is not what EncodeRoomRecord writes.
    if (reader.remaining() != 0) {
        error = "bytes after the properties";
        return std::nullopt;
    }
    return r;
}

std::string EncodeSharedLink(const SharedLink& link) {
    return nlohmann::json{{"link", link.link}, {"room", link.room}}.dump();
}

// FleetAgent::GetLink runs this on the text it gets from the directory, before a caller sees the
// link.
std::optional<SharedLink> DecodeSharedLink(std::string_view text, std::string& error) {
    error.clear();
    auto j = ParseObject(text, error);
    if (!j) {
        return std::nullopt;
    }
    Fields f(*j, error);
    SharedLink link;
    link.link = f.Text("link", 2048);
    link.room = f.Text("room", 64);
    if (!f.ok()) {
        return std::nullopt;
    }
    if (!IsServerId(link.room)) {
        error = "the room is not 1-64 of A-Za-z0-9_-";
        return std::nullopt;
    }
    if (!link.link.starts_with("https://") && !link.link.starts_with("http://")) {
        error = "the link is not a web address";
        return std::nullopt;
    }
    // A space, quote or angle bracket does not stand raw in a URL; it is percent-encoded, a space
    // as %20.
    if (!Net::Protocol::IsValidUtf8(link.link) || !Net::Text::IsCleanName(link.link) ||
        link.link.find_first_of(" \"<>") != std::string::npos) {
        error = "the link holds characters no invite link has";
        return std::nullopt;
    }
    return link;
}

}  // namespace Server::Fleet
