/*
 * Parses HTTP/1.0 and HTTP/1.1 requests from pieces of any size. Feed collects the head line by
 * line and hands each line to TakeLine, which picks the request line, header or end-of-head step;
 * FinishHead then decides from the headers whether a body follows. Feed copies exactly the
 * declared body bytes and leaves what comes after them to the caller. Once a request is complete
 * or has failed, Feed consumes nothing more until Reset.
 */
#include "server/HttpRequestParser.h"

#include <algorithm>

namespace Server {

namespace {

bool IsTokenChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Empty text is no token, which refuses a header line like ": value"; "Host : x" fails as well, on
// the space before the colon.
bool IsToken(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return IsTokenChar(c); });
}

// Field values: visible characters, spaces, tabs and bytes above 0x7f; no other control bytes.
bool IsFieldValue(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char ch) {
        // Plain char may be signed, and bytes above 0x7f would then compare as less than 0x20.
        const auto c = static_cast<unsigned char>(ch);
        return c == '\t' || (c >= 0x20 && c != 0x7f);
    });
}

std::string_view TrimSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// ASCII only, whatever the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only a is lowered, so b must be given in lowercase.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == y; });
}

// Calls f on each comma-separated element of a list header, trimmed, empty ones skipped.
template <class F>
void ForEachListElement(std::string_view value, F f) {
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        // Without a comma substr takes all that is left. "close, , keep-alive" yields two
        // elements.
        const std::string_view element = TrimSpace(value.substr(0, comma));
        if (!element.empty()) {
            f(element);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        value.remove_prefix(comma + 1);
    }
}

// Cap for a Content-Length while its digits are read. Ten times this plus 9 still fits in 64 bits,
// so the sum cannot overflow before it is cut back.
constexpr unsigned long long kHugeLength = 1'000'000'000'000'000'000ULL;

}  // namespace

// Gives the first header of that name, or nullptr. Names are stored in lowercase, so a name passed
// with capitals finds nothing. The pointer holds only while the headers stay unchanged.
const std::string* HttpRequest::Header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return &value;
        }
    }
    return nullptr;
}

HttpRequestParser::HttpRequestParser(HttpParserLimits limits) : limits_(limits) {}

// Clears all but the limits, so the same parser can take the next request.
void HttpRequestParser::Reset() {
    state_ = State::Head;
    request_ = HttpRequest{};
    line_.clear();
    headBytes_ = 0;
    requestLineSeen_ = false;
    bodyRemaining_ = 0;
    declaredBodyBytes_ = 0;
    errorStatus_ = 0;
    errorReason_.clear();
}

// Path and query repeat parts of the target and are counted again. These are lengths in use, not
// capacities.
std::size_t HttpRequestParser::bufferedBytes() const {
    std::size_t total = line_.size() + request_.method.size() + request_.target.size() +
                        request_.path.size() + request_.query.size() + request_.body.size();
    for (const auto& [name, value] : request_.headers) {
        total += name.size() + value.size();
    }
    return total;
}

// Returns the number of bytes consumed. The caller must keep the rest and offer it again after
// Reset, as it may be the start of the next request.
std::size_t HttpRequestParser::Feed(std::string_view bytes) {
    std::size_t used = 0;
    while (used < bytes.size() && (state_ == State::Head || state_ == State::Body)) {
        const std::string_view rest = bytes.substr(used);
        if (state_ == State::Body) {
            // Never more than the body still lacks, so a request that follows in the same piece
            // stays untouched.
            const std::size_t n = std::min(rest.size(), bodyRemaining_);
            request_.body.append(rest.data(), n);
            bodyRemaining_ -= n;
            used += n;
            if (bodyRemaining_ == 0) {
                state_ = State::Complete;
            }
            continue;
        }
        const std::size_t newline = rest.find('\n');
        const std::size_t take = newline == std::string_view::npos ? rest.size() : newline + 1;
        // headBytes_ grows only after this check, so the subtraction cannot wrap. Line ends and
        // skipped blank lines count too: with a limit of 8192 and 8000 used, 192 more bytes fit
        // and 193 fail. An unfinished line is measured as well, so it cannot grow without end.
        if (take > limits_.maxHeaderBytes - headBytes_) {
            if (requestLineSeen_) {
                Fail(431, "the request headers are over the limit of " +
                              std::to_string(limits_.maxHeaderBytes) + " bytes");
            } else {
                Fail(414, "the request line is over the limit of " +
                              std::to_string(limits_.maxHeaderBytes) + " bytes");
            }
            break;
        }
        headBytes_ += take;
        used += take;
        if (newline == std::string_view::npos) {
            line_.append(rest);
            break;
        }
        std::string_view line = rest.substr(0, newline);
        // A line that lies whole in this piece is read in place; only one split over pieces is
        // joined in line_.
        if (!line_.empty()) {
            line_.append(line);
            line = line_;
        }
        // Both CRLF and a bare LF end a line. The CR is cut after joining, so it may arrive in an
        // earlier piece than its LF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const bool ok = TakeLine(line);
        // line may be a view into line_, so this has to wait until TakeLine is done.
        line_.clear();
        if (!ok) {
            break;
        }
    }
    return used;
}

// False means that Fail has already set the state and the reason.
bool HttpRequestParser::TakeLine(std::string_view line) {
    if (!requestLineSeen_) {
        // Blank lines before a request (after a body, say) are allowed and skipped.
        return line.empty() || ParseRequestLine(line);
    }
    if (line.empty()) {
        return FinishHead();
    }
    return ParseHeaderLine(line);
}

bool HttpRequestParser::ParseRequestLine(std::string_view line) {
    // Splits at the first two spaces. A further space ends up in the version: "GET /a b HTTP/1.1"
    // gives "b HTTP/1.1", which fails the length check below.
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) {
        return Fail(400, "the request line is not 'METHOD TARGET VERSION'");
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (!IsToken(method)) {
        return Fail(400, "the method is not a token");
    }
    // Full URLs and "*" are refused too, as the target must begin with a slash.
    if (target.empty() || target.front() != '/' ||
        !std::all_of(target.begin(), target.end(), [](char c) {
            return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
        })) {
        return Fail(400, "the target is not a path");
    }
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' ||
        version[5] < '0' || version[5] > '9' || version[7] < '0' || version[7] > '9') {
        return Fail(400, "the version is not 'HTTP/x.y'");
    }
    // Well formed but not served, so 505 and not 400: HTTP/2.0 fails on the first digit, HTTP/1.2
    // on the second.
    if (version[5] != '1' || version[7] > '1') {
        return Fail(505, "only HTTP/1.0 and HTTP/1.1 are served");
    }
    request_.method = method;
    request_.target = target;
    // Only the first question mark splits: "/a?b?c" has path "/a" and query "b?c". Percent escapes
    // stay as they came.
    const std::size_t query = target.find('?');
    request_.path = target.substr(0, query);
    if (query != std::string_view::npos) {
        request_.query = target.substr(query + 1);
    }
    request_.versionMinor = version[7] - '0';
    // From here on a blank line ends the head, and running over the limit gives 431 instead of
    // 414.
    requestLineSeen_ = true;
    return true;
}

bool HttpRequestParser::ParseHeaderLine(std::string_view line) {
    // front() needs a line that is not empty; TakeLine sends empty ones to FinishHead.
    if (line.front() == ' ' || line.front() == '\t') {
        return Fail(400, "a header is folded over lines");
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
        return Fail(400, "a header line is not 'Name: value'");
    }
    const std::string_view value = TrimSpace(line.substr(colon + 1));
    if (!IsFieldValue(value)) {
        return Fail(400, "a header value holds control bytes");
    }
    if (request_.headers.size() >= limits_.maxHeaderCount) {
        return Fail(431, "more than " + std::to_string(limits_.maxHeaderCount) + " headers");
    }
    // Lowered once here, so that Header and FinishHead can compare names directly.
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), Lower);
    request_.headers.emplace_back(std::move(name), std::string(value));
    return true;
}

// Host, Content-Length and Connection may repeat and come in any order, so they are judged
// together once the head is complete.
bool HttpRequestParser::FinishHead() {
    int hosts = 0;
    bool haveLength = false;
    unsigned long long length = 0;
    bool close = false;
    bool keepAlive = false;
    for (const auto& [name, value] : request_.headers) {
        // Feed finds the end of a body only by counting down a length, which such a body does not
        // give.
        if (name == "transfer-encoding") {
            return Fail(501, "Transfer-Encoding bodies are not accepted; send a Content-Length");
        }
        if (name == "host") {
            ++hosts;
        } else if (name == "content-length") {
            // all_of is true for empty text, hence the separate test. Signs and lists such as "5,
            // 5" fail.
            if (value.empty() || !std::all_of(value.begin(), value.end(),
                                              [](char c) { return c >= '0' && c <= '9'; })) {
                return Fail(400, "the Content-Length is not a number");
            }
            unsigned long long parsed = 0;
            for (char c : value) {
                parsed = std::min(kHugeLength, parsed * 10 + static_cast<unsigned>(c - '0'));
            }
            // Compared as numbers, so "5" and "05" agree.
            if (haveLength && parsed != length) {
                return Fail(400, "the Content-Length is given twice, differently");
            }
            haveLength = true;
            length = parsed;
        } else if (name == "connection") {
            ForEachListElement(value, [&](std::string_view option) {
                close = close || EqualsNoCase(option, "close");
                keepAlive = keepAlive || EqualsNoCase(option, "keep-alive");
            });
        } else if (name == "expect" && request_.versionMinor >= 1) {
            // Reached for HTTP/1.1 only; an HTTP/1.0 request may carry any Expect value and it is
            // ignored.
            if (!EqualsNoCase(value, "100-continue")) {
                return Fail(417, "only the expectation 100-continue is met");
            }
            request_.expectContinue = true;
        }
    }
    // HTTP/1.0 may leave Host out, but two of them fail in either version.
    if (hosts > 1 || (hosts == 0 && request_.versionMinor >= 1)) {
        return Fail(400, "an HTTP/1.1 request needs exactly one Host header");
    }
    // close wins over keep-alive. With neither, HTTP/1.1 stays open and HTTP/1.0 does not. Set
    // before the size check, so a request failed with 413 has it too.
    request_.keepAlive = !close && (request_.versionMinor >= 1 || keepAlive);
    if (length > limits_.maxBodyBytes) {
        // Stored on this failure alone, and at most kHugeLength.
        declaredBodyBytes_ = length;
        return Fail(413, "the body is over the limit of " + std::to_string(limits_.maxBodyBytes) +
                             " bytes");
    }
    bodyRemaining_ = static_cast<std::size_t>(length);
    // State Body thus means that at least one byte is due, which Feed needs to make progress.
    state_ = bodyRemaining_ == 0 ? State::Complete : State::Body;
    return true;
}

// Returns false so that callers can fail and return in one statement. The state ends the loop in
// Feed; what was parsed so far stays in the request.
bool HttpRequestParser::Fail(int status, std::string reason) {
    state_ = State::Failed;
    errorStatus_ = status;
    errorReason_ = std::move(reason);
    return false;
}

}  // namespace Server
