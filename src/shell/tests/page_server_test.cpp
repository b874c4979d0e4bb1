/*
 * Drives running PageServers over real TCP sockets and checks what comes back. A test sends raw
 * bytes through a Connection, read_all() collects the answer until the server hangs up, and
 * parse() turns it into a Response. The PageServerTest cases share one server with one-second
 * timeouts, so those that issue proofs retire them again and those that abuse it check that it
 * still serves. The deadline and lifecycle tests start servers of their own. For ports held by
 * someone else, the lifecycle tests add plain listening sockets, forked processes and a private
 * network namespace.
 */
#include "shell/page_server.h"

#include <arpa/inet.h>
#include <grp.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/prctl.h>
#include <csignal>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <chrono>
#include <thread>

#include "shell/tests/fixture_assets.h"

namespace tessel {
namespace {

using fixture::fixture_files;
using fixture::fixture_table;

// Written out here rather than taken from the header, so a change to the policy is noticed.
constexpr const char* kExpectedPolicy =
    "default-src 'self'; script-src 'self'; object-src 'none'; base-uri 'none'; "
    "style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src * data: blob: tessel-picture:; "
    "media-src * data: blob:; frame-src http: https:; connect-src 'self' blob: tessel-picture:; form-action 'none'";

// A read that never returns would hang the suite; this only bounds a test that already failed.
constexpr int kGuardSeconds = 30;

// Throws on an unknown path, so a typing error in a test cannot pass as an empty body. The
// reference stays valid because the fixture list is a static.
const std::string& fixture_content(const std::string& path) {
  for (const auto& file : fixture_files())
    if (file.path == path) return file.content;
  throw std::runtime_error("no fixture file " + path);
}

// Holds an address of either family. `length` is the size of the structure really stored, which
// connect() and bind() need beside the pointer; `text` only labels messages.
struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
  std::string text;
};

Address make_address(const std::string& text, std::uint16_t port) {
  Address a;
  a.text = text;
  if (text.find(':') == std::string::npos) {
    auto* in = reinterpret_cast<sockaddr_in*>(&a.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    if (inet_pton(AF_INET, text.c_str(), &in->sin_addr) != 1) throw std::runtime_error(text);
    a.length = sizeof(sockaddr_in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    if (inet_pton(AF_INET6, text.c_str(), &in6->sin6_addr) != 1) throw std::runtime_error(text);
    a.length = sizeof(sockaddr_in6);
  }
  return a;
}

// A connected socket, closed when it goes out of scope.
class Connection {
 public:
  // A failed connect() does not throw but is kept in error_, because some tests expect the
  // refusal. Check connected() before using the socket for an exchange.
  explicit Connection(const Address& address, int guard_seconds = kGuardSeconds) {
    fd_ = socket(address.storage.ss_family, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    timeval guard{guard_seconds, 0};
    // On Linux the send timeout also bounds connect(), so an address that silently drops packets
    // cannot hang a test either.
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof(guard));
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof(guard));
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0)
      error_ = errno;
  }
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor twice, and the second close could hit an unrelated
  // socket that had been given the number since.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return error_ == 0; }
  // False once the server has hung up (the send fails).
  bool send_byte(char byte) { return ::send(fd_, &byte, 1, MSG_NOSIGNAL) == 1; }
  int error() const { return error_; }

  void send_all(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // send() may take only part of a large request, hence the loop. MSG_NOSIGNAL turns a write
      // to a closed connection into an error return; the default SIGPIPE would kill the whole test
      // program.
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;  // the server may hang up on a hostile request mid-way
      sent += static_cast<std::size_t>(n);
    }
  }

  // Everything until the server closes the connection. `closed` tells an orderly close
  // apart from the guard running out.
  std::string read_all(bool* closed = nullptr) {
    std::string out;
    char buffer[16384];
    for (;;) {
      const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      // A reset counts as hanging up too: the kernel sends one when a server closes a socket with
      // unread input, as happens after an oversized request. A guard that ran out leaves EAGAIN in
      // errno, so `closed` becomes false.
      if (closed) *closed = n == 0 || errno == ECONNRESET;
      return out;
    }
  }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// A status of 0 means that no complete HTTP/1.1 answer head arrived; tests that allow a bare
// hang-up accept it.
struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case; the last one wins
  std::vector<std::string> header_names;
  std::string body;
  bool closed = false;   // the server hung up (rather than the guard running out)
};

// Returns a default Response when the status line or the blank line after the headers is missing.
// "HTTP/1.1 " is nine characters long, so the three status digits start at index 9.
Response parse(const std::string& raw) {
  Response r;
  const auto end_of_head = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || end_of_head == std::string::npos) return r;
  r.status = std::stoi(raw.substr(9, 3));
  std::size_t line = raw.find("\r\n") + 2;
  // The last header's line break is also the start of the blank line, so `next` equals end_of_head
  // there and the step past it ends the loop.
  while (line < end_of_head) {
    const auto next = raw.find("\r\n", line);
    const std::string header = raw.substr(line, next - line);
    const auto colon = header.find(':');
    std::string name = header.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = header.substr(colon + 1);
    // For a value made only of spaces, find_first_not_of() returns npos and erase() empties the
    // string.
    value.erase(0, value.find_first_not_of(' '));
    r.headers[name] = value;
    r.header_names.push_back(name);
    line = next + 2;
  }
  r.body = raw.substr(end_of_head + 4);
  // On a kept-open connection another answer may follow, so the body is cut to its declared
  // length. One that is too short stays short, and comparisons with the expected content then
  // fail.
  if (auto it = r.headers.find("content-length"); it != r.headers.end())
    r.body = r.body.substr(0, std::stoul(it->second));
  return r;
}

// An absent header and an empty one both give "", so comparing with "" is how the tests say that a
// header must not carry anything.
std::string header(const Response& r, const std::string& name) {
  const auto it = r.headers.find(name);
  return it == r.headers.end() ? std::string() : it->second;
}

class PageServerTest : public ::testing::Test {
 protected:
  // Runs once for all the cases in the suite. Port 0 lets the system choose, so parallel runs do
  // not fight over a fixed number. It throws because nothing below can work without a server.
  static void SetUpTestSuite() {
    auto store = AssetStore::from_table(fixture_table().data(), fixture_table().size());
    if (!store) throw std::runtime_error(store.error());
    // Short timeouts so the idle-client cases finish quickly.
    server_ = new PageServer(std::move(store.value()), 0, {1, 1});
    if (!server_->start()) throw std::runtime_error("page server did not start");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static std::uint16_t port() { return server_->port(); }
  static std::string host() { return "localhost:" + std::to_string(port()); }

  // Sends raw bytes as they are and reads until the server hangs up. (No half-close: the
  // server takes a half-closed client for gone and does not answer it.)
  static Response exchange(const std::string& bytes, const std::string& address = "127.0.0.1") {
    // Without "Connection: close" in `bytes`, the read lasts until the server gives up on the
    // connection, about a second with this suite's timeouts.
    Connection c(make_address(address, port()));
    if (!c.connected()) throw std::runtime_error("cannot connect: " + std::string(strerror(c.error())));
    c.send_all(bytes);
    bool closed = false;
    const std::string raw = c.read_all(&closed);
    Response r = parse(raw);
    r.closed = closed;
    return r;
  }

  // Asks for "Connection: close", so the server must hang up after answering.
  static Response request(const std::string& method, const std::string& target,
                          const std::string& extra_headers = "",
                          const std::string& address = "127.0.0.1") {
    // The Host header has to name the server as this client reached it, and an IPv6 address needs
    // brackets there to set it apart from the port.
    const std::string host_name =
        address == "::1" ? "[::1]:" + std::to_string(port()) : host();
    // Each line in extra_headers must bring its own line break, because only the blank line that
    // ends the head is added after them.
    Response r = exchange(method + " " + target + " HTTP/1.1\r\nHost: " + host_name +
                              "\r\nConnection: close\r\n" + extra_headers + "\r\n",
                          address);
    EXPECT_TRUE(r.closed) << method << " " << target.substr(0, 60) << ": connection left open";
    return r;
  }

  // Called for refusals as well as for served files: a browser would render an error body from the
  // same origin, so the policy has to be there too.
  static void expect_security_headers(const Response& r, const std::string& what) {
    EXPECT_EQ(header(r, "content-security-policy"), kExpectedPolicy) << what;
    EXPECT_EQ(header(r, "x-content-type-options"), "nosniff") << what;
    EXPECT_EQ(header(r, "referrer-policy"), "no-referrer") << what;
    EXPECT_FALSE(header(r, "content-type").empty()) << what;
  }

  // Opens a new connection, so it shows that the server as a whole survived, whatever became of
  // the connections used before.
  static void expect_still_serving() {
    const Response r = request("GET", "/");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, fixture_content("/index.html"));
  }

  static PageServer* server_;
};

PageServer* PageServerTest::server_ = nullptr;

TEST_F(PageServerTest, RootServesIndexWithPolicy) {
  const Response r = request("GET", "/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, fixture_content("/index.html"));
  EXPECT_EQ(header(r, "content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(header(r, "cache-control"), "no-store");
  expect_security_headers(r, "/");
}

// Two tickets are open at once, so the cases can show that each challenge brings its own proof and
// that retiring one leaves the other valid.
TEST_F(PageServerTest, OnlyAnIssuedChallengeIsAnsweredWithItsProof) {
  PageProofs& proofs = server_->proofs();
  const PageTicket ticket = proofs.issue();
  const PageTicket other = proofs.issue();
  EXPECT_NE(ticket.challenge, other.challenge);
  EXPECT_NE(ticket.proof, other.proof);
  EXPECT_EQ(ticket.proof.size(), 64u);
  // An empty challenge leaves the header out altogether, instead of sending it with an empty
  // value.
  const auto challenged = [](const std::string& target, const std::string& challenge) {
    return request("GET", target, challenge.empty() ? "" : "Tessel-Challenge: " + challenge + "\r\n");
  };
  // `proof` is the header value expected in the answer; empty means that the answer must carry
  // none, though the page itself is still served with status 200.
  struct Case {
    std::string target, challenge, proof, why;
  };
  // Changes just the last digit, to '1' if it was '0' and otherwise to '0', so the result always
  // differs from the issued challenge and keeps its length.
  std::string near_miss = ticket.challenge;
  near_miss.back() = near_miss.back() == '0' ? '1' : '0';
  const std::vector<Case> cases = {
      {"/", ticket.challenge, ticket.proof, "issued"},
      {"/index.html", other.challenge, other.proof, "the other load's"},
      {"/", "", "", "no challenge"},
      {"/", near_miss, "", "one digit off"},
      {"/", ticket.proof, "", "a proof is no challenge"},
      {"/docs.html", ticket.challenge, "", "only the page's document carries it"},
  };
  for (const auto& c : cases) {
    const Response r = challenged(c.target, c.challenge);
    EXPECT_EQ(r.status, 200) << c.why;
    EXPECT_EQ(header(r, "tessel-proof"), c.proof) << c.why;
    if (!c.proof.empty()) {
      EXPECT_EQ(header(r, "cache-control"), "no-store") << c.why;
    }
  }
  proofs.retire(ticket.challenge);
  EXPECT_EQ(header(challenged("/", ticket.challenge), "tessel-proof"), "") << "retired";
  EXPECT_EQ(header(challenged("/", other.challenge), "tessel-proof"), other.proof);
  // The server is shared by the suite, so no ticket is left open for later cases.
  proofs.retire(other.challenge);
}

// A hundred windows restored at once each load with their own ticket; the first load's
// answer must still carry its proof when the server gets to it.
TEST_F(PageServerTest, EveryOpenTicketIsAnsweredHoweverManyLoadsWait) {
  PageProofs& proofs = server_->proofs();
  std::vector<PageTicket> tickets;
  // All 300 are issued before the first is used. The oldest, a middle one and the newest are then
  // tried, which would expose a bounded list that drops its oldest entries.
  for (int i = 0; i < 300; ++i) tickets.push_back(proofs.issue());
  for (const std::size_t i : {std::size_t{0}, std::size_t{150}, std::size_t{299}}) {
    const Response r = request("GET", "/", "Tessel-Challenge: " + tickets[i].challenge + "\r\n");
    EXPECT_EQ(header(r, "tessel-proof"), tickets[i].proof) << "ticket " << i;
  }
  for (const auto& ticket : tickets) proofs.retire(ticket.challenge);
}

TEST_F(PageServerTest, ServesEveryFileWithItsType) {
  // Written out instead of asking mime_type_for(), so that a mistake there cannot confirm itself.
  // The lookup by at() throws if a file is added to the fixture without a type here.
  const std::map<std::string, std::string> types = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-AbC123.js", "text/javascript; charset=utf-8"},
      {"/assets/index-XyZ789.css", "text/css; charset=utf-8"},
      {"/docs.html", "text/html; charset=utf-8"},
      {"/guide/index.html", "text/html; charset=utf-8"},
      {"/both.html", "text/html; charset=utf-8"},
      {"/both/index.html", "text/html; charset=utf-8"},
      {"/data.json", "application/json; charset=utf-8"},
      {"/logo.svg", "image/svg+xml; charset=utf-8"},
      {"/empty.txt", "text/plain; charset=utf-8"},
      {"/fonts/inter.woff2", "font/woff2"},
  };
  for (const auto& file : fixture_files()) {
    // A client that accepts compression still gets the bytes as they are: compressing on
    // every request would only cost time on a loopback.
    const Response r = request("GET", file.path, "Accept-Encoding: br, gzip, deflate\r\n");
    EXPECT_EQ(r.status, 200) << file.path;
    EXPECT_TRUE(r.body == file.content) << file.path;
    // Holds for the empty file too: its answer must state a length of 0, not leave the header out.
    EXPECT_EQ(header(r, "content-length"), std::to_string(file.content.size())) << file.path;
    EXPECT_EQ(header(r, "content-type"), types.at(file.path)) << file.path;
    EXPECT_EQ(header(r, "content-encoding"), "") << file.path;
    expect_security_headers(r, file.path);
  }
}

// Targets go through the server's own parsing before the store sees them. The query and the
// fragment must be gone by then, or "/assets/index-AbC123.js?v=1#frag" would match no file and
// bring back the page.
TEST_F(PageServerTest, UnknownPathsFallBackToTheTable) {
  const struct {
    const char* target;
    const char* served;
  } cases[] = {
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/both", "/both.html"},
      {"/nowhere/at/all", "/index.html"},
      {"/assets/index-AbC123.js?v=1#frag", "/assets/index-AbC123.js"},
      {"/index.html?x=../../etc/passwd", "/index.html"},
  };
  for (const auto& c : cases) {
    const Response r = request("GET", c.target);
    EXPECT_EQ(r.status, 200) << c.target;
    EXPECT_EQ(r.body, fixture_content(c.served)) << c.target;
    // The page must not be cached under whichever address led to it, "/nowhere/at/all" included.
    if (std::string(c.served) == "/index.html") {
      EXPECT_EQ(header(r, "cache-control"), "no-store") << c.target;
    }
  }
}

TEST_F(PageServerTest, HeadGivesHeadersWithoutBody) {
  for (const char* path : {"/", "/fonts/inter.woff2", "/assets/index-AbC123.js"}) {
    const std::string served = std::string(path) == "/" ? "/index.html" : path;
    Connection c(make_address("127.0.0.1", port()));
    ASSERT_TRUE(c.connected());
    c.send_all("HEAD " + std::string(path) + " HTTP/1.1\r\nHost: " + host() +
               "\r\nConnection: close\r\n\r\n");
    const std::string raw = c.read_all();
    const auto head_end = raw.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << path;
    // Measured on the raw bytes: the answer has to end right after the four bytes of the blank
    // line. The length header must still give the size a GET would send.
    EXPECT_EQ(raw.size(), head_end + 4) << path << ": HEAD answer carries a body";
    const Response r = parse(raw);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(header(r, "content-length"), std::to_string(fixture_content(served).size())) << path;
    EXPECT_EQ(header(r, "content-type"), mime_type_for(served)) << path;
    expect_security_headers(r, path);
  }
}

TEST_F(PageServerTest, HostileRequestsGetIndexOrRefusal) {
  const std::string long_path = "/" + std::string(100 * 1024, 'a');
  // 2000 steps up and the target make 6011 characters, a deep traversal that is still far shorter
  // than long_path.
  const std::string traversal_chain = [] {
    std::string s;
    for (int i = 0; i < 2000; ++i) s += "/..";
    return s + "/etc/passwd";
  }();
  const std::vector<std::string> targets = {
      "/../../etc/passwd",
      "/assets/../../etc/passwd",
      "/%2e%2e/%2e%2e/etc/passwd",
      "/%2e%2e%2f%2e%2e%2fetc%2fpasswd",
      "/..%5c..%5cetc%5cpasswd",
      "/%252e%252e/etc/passwd",
      "/etc/passwd",
      "//etc/passwd",
      "/./././etc/passwd",
      "/index.html%00.js",
      "/%00",
      "/%00/../../etc/passwd",
      "/%0d%0aSet-Cookie:%20x=1",
      "/%ff%fe%c0%af",
      "/%",
      "/%zz",
      "/assets/%2e%2e/%2e%2e/%2e%2e/proc/self/environ",
      "../../etc/passwd",
      "etc/passwd",
      "http://localhost/../../etc/passwd",
      "*",
      traversal_chain,
      long_path,
  };
  for (const auto& target : targets) {
    const std::string shown = target.substr(0, 60);
    const Response r = request("GET", target);
    EXPECT_NE(r.status, 0) << shown << ": no answer";
    // A 5xx is not accepted: it would mean that the request got far enough to make the server
    // itself fail.
    EXPECT_TRUE(r.status == 200 || (r.status >= 400 && r.status < 500)) << shown << ": " << r.status;
    // If the server does answer with 200, the content can only be the page, since none of these
    // targets names a file in the table.
    if (r.status == 200) {
      EXPECT_EQ(r.body, fixture_content("/index.html")) << shown;
    }
    EXPECT_EQ(r.body.find("root:"), std::string::npos) << shown;
    // One target carries an encoded line break followed by "Set-Cookie:". Copied decoded into the
    // answer's head, it would become a header of its own.
    EXPECT_EQ(header(r, "set-cookie"), "") << shown;
    expect_security_headers(r, shown);
  }
  // The store alone would map an unknown path of any length to the page, so this refusal has to
  // come from the server's limit on the request line.
  EXPECT_GE(request("GET", long_path).status, 400);
  expect_still_serving();
}

TEST_F(PageServerTest, OversizedHeadersAreRefused) {
  const struct {
    const char* name;
    std::string headers;
  } cases[] = {
      {"one 100 KB header", "X-Big: " + std::string(100 * 1024, 'b') + "\r\n"},
      // Each line is within bounds; the answer may be the page or a refusal.
      {"thousands of headers",
       [] {
         std::string s;
         // The lines grow from 9 bytes ("X-H0: v" with its line break) to 12, or 58,890 bytes
         // together, so this case tries the number of headers, not the length of one.
         for (int i = 0; i < 5000; ++i) s += "X-H" + std::to_string(i) + ": v\r\n";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    const Response r = request("GET", "/", c.headers);
    // Status 0 is allowed because the server may hang up while the client is still sending. The
    // reset that follows can discard an answer already on its way.
    EXPECT_TRUE(r.status == 0 || r.status == 200 || (r.status >= 400 && r.status < 500))
        << c.name << ": " << r.status;
    if (r.status == 200) {
      EXPECT_EQ(r.body, fixture_content("/index.html")) << c.name;
    }
    if (r.status != 0) expect_security_headers(r, c.name);
  }
  expect_still_serving();
}

TEST_F(PageServerTest, OnlyGetAndHeadAreAllowed) {
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE"}) {
    // The extra text closes the head itself and adds the five-byte body. The line break that
    // request() appends then falls after the body, as input nobody asked for.
    const Response r = request(method, "/index.html", "Content-Length: 5\r\n\r\nhello");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(header(r, "allow"), "GET, HEAD") << method;
    EXPECT_NE(r.body.find("405"), std::string::npos) << method;
    // A refusal must be a short error text: a client that ignored the status would otherwise still
    // receive the page.
    EXPECT_EQ(r.body.find("<!doctype"), std::string::npos) << method;
    expect_security_headers(r, method);
  }
  // Methods are case-sensitive in HTTP, so "get" is as unknown as "BREW". The exact status is left
  // open here, as long as it is a client error.
  for (const char* line : {"CONNECT localhost:443 HTTP/1.1", "BREW /pot HTTP/1.1", "get / HTTP/1.1"}) {
    const Response r = exchange(std::string(line) + "\r\nHost: " + host() + "\r\n\r\n");
    EXPECT_GE(r.status, 400) << line;
    EXPECT_LT(r.status, 500) << line;
  }
  expect_still_serving();
}

TEST_F(PageServerTest, GarbageInsteadOfHttp) {
  std::string noise(4096, '\0');
  // 131 is odd, so each run of 256 bytes contains every byte value once (7, 138, 13 and so on),
  // line breaks and NULs included, and the run repeats 16 times.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 131 + 7) % 256);
  const std::vector<std::string> payloads = {
      noise,
      std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),  // a TLS client hello
      "\r\n\r\n\r\n\r\n",
      "GET\r\n\r\n",
      "GET / HTTP/9.9\r\n\r\n",
      "GET / HTTP/1.1\r\nHost " + host() + "\r\n\r\n",
      "GET / HTTP/1.1\r\n" + std::string(20000, 'x') + "\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: -1\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: " + host() + "\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      std::string("GET /\0 HTTP/1.1\r\n\r\n", 19),
  };
  // All sent before any is read: the server waits out each stalled one, and they overlap.
  std::vector<std::unique_ptr<Connection>> connections;
  for (const auto& payload : payloads) {
    connections.push_back(std::make_unique<Connection>(make_address("127.0.0.1", port())));
    ASSERT_TRUE(connections.back()->connected());
    connections.back()->send_all(payload);
  }
  for (auto& connection : connections) {
    bool closed = false;
    const Response r = parse(connection->read_all(&closed));
    // Checked for each payload, since a parser left waiting for more input must still run into the
    // request deadline.
    EXPECT_TRUE(closed) << "the server kept a garbage connection open";
    // Refused, or (for the lenient cases) the page itself; never anything else.
    EXPECT_TRUE(r.status == 0 || r.status == 200 || (r.status >= 400 && r.status < 500))
        << r.status;
    if (r.status == 200) {
      EXPECT_EQ(r.body, fixture_content("/index.html"));
    }
  }
  expect_still_serving();
}

TEST_F(PageServerTest, IdleClientsNeitherBlockOthersNorStayForever) {
  // More idle connections than the server has workers, and one that stops mid-request.
  std::vector<std::unique_ptr<Connection>> idle;
  // These send nothing at all, so the server cannot tell them from a browser that opens
  // connections ahead of need.
  for (int i = 0; i < 10; ++i) {
    idle.push_back(std::make_unique<Connection>(make_address("127.0.0.1", port())));
    ASSERT_TRUE(idle.back()->connected());
  }
  idle.push_back(std::make_unique<Connection>(make_address("127.0.0.1", port())));
  idle.back()->send_all("GET /index.html HTTP/1.1\r\nHost: ");

  // Runs while all eleven connections are still held by the client. The request over ::1 then
  // shows that the other listener is not held up either.
  expect_still_serving();
  const Response over_v6 = request("GET", "/", "", "::1");
  EXPECT_EQ(over_v6.status, 200);

  for (auto& connection : idle) {
    bool closed = false;
    // The server's limit is one second and the guard 30, so `closed` is false only if the server
    // never let go.
    connection->read_all(&closed);
    EXPECT_TRUE(closed) << "an idle connection was kept open past the guard";
  }
}

TEST_F(PageServerTest, RefusesForeignHostNames) {
  // The wrong-port case uses the next port up, or 1 when the port is 65535, because 65536 would be
  // no port number at all.
  const std::string p = std::to_string(port());
  const struct {
    std::string host;
    int status;
  } cases[] = {
      {"localhost:" + p, 200},
      {"LocalHost:" + p, 200},
      {"127.0.0.1:" + p, 200},
      {"[::1]:" + p, 200},
      {"localhost", 200},
      {"attacker.example:" + p, 403},
      {"attacker.example", 403},
      {"localhost.attacker.example:" + p, 403},
      {"localhost:" + std::to_string(port() == 65535 ? 1 : port() + 1), 403},
      {"127.0.0.2:" + p, 403},
      {"[::1", 403},
      {"[::1]x", 403},
  };
  for (const auto& c : cases) {
    // Uses exchange() directly, because request() would write a correct Host header of its own.
    const Response r = exchange("GET / HTTP/1.1\r\nHost: " + c.host + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(r.status, c.status) << c.host;
    if (c.status != 200) {
      EXPECT_EQ(r.body.find("<!doctype"), std::string::npos) << c.host;
      expect_security_headers(r, c.host);
    }
  }
  // HTTP/1.0 has no Host; no browser sends such a request.
  EXPECT_EQ(exchange("GET / HTTP/1.0\r\n\r\n").status, 200);
}

// Addresses of this machine other than the loopback ones, with the given port.
std::vector<Address> other_addresses(std::uint16_t port) {
  // An empty result, also when the interfaces cannot be listed, makes the caller skip its check,
  // not fail.
  std::vector<Address> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // Interfaces without an address are listed with a null pointer.
    if (!it->ifa_addr) continue;
    Address a;
    char text[INET6_ADDRSTRLEN] = {};
    if (it->ifa_addr->sa_family == AF_INET) {
      auto in = *reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      if ((ntohl(in.sin_addr.s_addr) >> 24) == 127) continue;
      in.sin_port = htons(port);
      std::memcpy(&a.storage, &in, sizeof(in));
      a.length = sizeof(in);
      inet_ntop(AF_INET, &in.sin_addr, text, sizeof(text));
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      // Copies the whole structure, because a link-local address can be reached only with the
      // scope id that names its interface.
      auto in6 = *reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
      if (IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr) || IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) continue;
      in6.sin6_port = htons(port);
      std::memcpy(&a.storage, &in6, sizeof(in6));
      a.length = sizeof(in6);
      inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof(text));
    } else {
      // Other families, such as the link-layer entries Linux lists, cannot be connected to over
      // TCP.
      continue;
    }
    a.text = std::string(it->ifa_name) + " " + text;
    out.push_back(a);
  }
  // Frees the list only after the loop: the addresses and names in `out` are copies and do not
  // point into it.
  freeifaddrs(list);
  return out;
}

TEST_F(PageServerTest, ReachableOnLoopbackOnly) {
  EXPECT_EQ(server_->listening_addresses(), (std::vector<std::string>{"127.0.0.1", "::1"}));
  for (const char* address : {"127.0.0.1", "::1"}) {
    const Response r = request("GET", "/assets/index-AbC123.js", "", address);
    EXPECT_EQ(r.status, 200) << address;
    EXPECT_EQ(r.body, fixture_content("/assets/index-AbC123.js")) << address;
  }
  const auto others = other_addresses(port());
  // Comes after the loopback checks, so those have run even on a machine where the rest is
  // skipped.
  if (others.empty()) GTEST_SKIP() << "this machine has no address besides the loopback";
  for (const auto& address : others) {
    Connection c(address);
    // Any error will do, be it a refusal or a timeout; only an accepted connection shows that the
    // server listens too widely.
    EXPECT_FALSE(c.connected()) << "the page server answers on " << address.text;
  }
}

// Gives each test that starts its own server a fresh store, since a PageServer takes its store
// over.
AssetStore fixture_store() {
  auto store = AssetStore::from_table(fixture_table().data(), fixture_table().size());
  if (!store) throw std::runtime_error(store.error());
  return std::move(store.value());
}

TEST(PageServerDeadline, StalledClientsOnBothAddressesLeaveRoomForAWindow) {
  // A long deadline, so a starved request would wait far past its guard.
  PageServer server(fixture_store(), 0, {60, 60});
  ASSERT_TRUE(server.start());
  const std::uint16_t port = server.port();
  std::vector<std::unique_ptr<Connection>> stalled;
  // Six clients stall on each address, three that send nothing and three (i = 1, 3, 5) that stop
  // in the middle of a header. With a 60-second deadline none of them is dropped while the test
  // runs.
  for (const char* address : {"::1", "127.0.0.1"}) {
    for (int i = 0; i < 6; ++i) {
      stalled.push_back(std::make_unique<Connection>(make_address(address, port)));
      ASSERT_TRUE(stalled.back()->connected());
      if (i % 2) stalled.back()->send_all("GET /index.html HTTP/1.1\r\nHost: ");
    }
  }
  for (const char* address : {"::1", "127.0.0.1"}) {
    // A window loads its page over a few connections at once.
    std::vector<std::unique_ptr<Connection>> window;
    for (int i = 0; i < 4; ++i) {
      // The 10-second guard is far below the 60-second deadline, so a request stuck behind the
      // stalled clients fails with status 0 and cannot succeed late.
      window.push_back(std::make_unique<Connection>(make_address(address, port), 10));
      ASSERT_TRUE(window.back()->connected());
      window.back()->send_all("GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n");
    }
    for (auto& connection : window) {
      bool closed = false;
      const Response r = parse(connection->read_all(&closed));
      EXPECT_EQ(r.status, 200) << address << ": a stalled client starved the window";
      EXPECT_TRUE(closed) << address;
    }
  }
  server.stop();  // with the stalled clients still connected
}

TEST(PageServerDeadline, AClientThatDripsItsRequestIsCutAtTheDeadline) {
  PageServer server(fixture_store(), 0, {1, 1});
  ASSERT_TRUE(server.start());
  Connection drip(make_address("127.0.0.1", server.port()));
  ASSERT_TRUE(drip.connected());
  // One byte of headers every 100 ms, each well within any per-read timeout: without a
  // deadline for the whole request this would go on for the full 20 s.
  const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + std::string(200, 'a');
  std::size_t sent = 0;
  while (sent < request.size() && drip.send_byte(request[sent])) {
    ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The exact count is left open: a send can still succeed just after the server has closed,
  // because the reset takes a moment to come back.
  EXPECT_LT(sent, request.size()) << "the server kept reading a request that never ends";
  bool closed = false;
  drip.read_all(&closed);
  EXPECT_TRUE(closed);
}

TEST(PageServerDeadline, KeepAliveRequestsOnOneConnectionAreEachAnswered) {
  PageServer server(fixture_store(), 0, {1, 1});
  ASSERT_TRUE(server.start());
  Connection c(make_address("::1", server.port()));
  ASSERT_TRUE(c.connected());
  // Has no "Connection: close", so the server must keep the connection open after answering. The
  // third request asks for the close, which ends read_all().
  const std::string get = "GET /docs HTTP/1.1\r\nHost: [::1]:" + std::to_string(server.port()) + "\r\n\r\n";
  // Pipelined: the second request arrives in the same read as the first.
  c.send_all(get + get);
  c.send_all("GET / HTTP/1.1\r\nHost: [::1]:" + std::to_string(server.port()) + "\r\nConnection: close\r\n\r\n");
  const std::string raw = c.read_all();
  const std::string docs = fixture_content("/docs.html");
  std::size_t answers = 0;
  // Counts status lines in the raw bytes, because parse() looks only at the first answer. Two
  // pipelined requests and one sent after them must give three.
  for (std::size_t at = raw.find("HTTP/1.1 200"); at != std::string::npos; at = raw.find("HTTP/1.1 200", at + 1))
    ++answers;
  EXPECT_EQ(answers, 3u);
  EXPECT_NE(raw.find(docs), std::string::npos);
  EXPECT_NE(raw.find(fixture_content("/index.html")), std::string::npos);
}

// GET / on one address, as a window would ask for it.
Response get_page(const std::string& address, std::uint16_t port, const std::string& extra_headers = "") {
  // Status 0 in the result covers a refused connection as well as a missing answer, so callers
  // need only look at the status or the body.
  Connection c(make_address(address, port), 10);
  if (!c.connected()) return {};
  const std::string host = address == "::1" ? "[::1]" : address;
  c.send_all("GET / HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) + "\r\nConnection: close\r\n" +
             extra_headers + "\r\n");
  return parse(c.read_all());
}

// Whether this process could bind `address` at `port` now (so nothing else holds it).
bool bindable(const std::string& address, std::uint16_t port) {
  // Binds without listening and closes at once, so the probe leaves the port free. A failure to
  // create the socket counts as not bindable.
  const Address a = make_address(address, port);
  const int fd = socket(a.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool ok = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// A TCP socket listening at `address` (port 0: any), or -1.
int listening_socket(const std::string& address, std::uint16_t port) {
  const Address a = make_address(address, port);
  const int fd = socket(a.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::uint16_t port_of(int fd) {
  // Asks the socket itself, since with port 0 the number is known only after bind(). The family
  // stored in the result tells which structure to read it from.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

TEST(PageServerLifecycle, TakenPortIsRefusedAndNeverShared) {
  PageServer first(fixture_store(), 0);
  ASSERT_TRUE(first.start());
  const std::uint16_t port = first.port();
  ASSERT_NE(port, 0);

  // Given one fixed port and no fallback, so the only correct outcome is failure. A socket option
  // that allowed sharing would split the clients between two servers.
  PageServer second(fixture_store(), port);
  EXPECT_FALSE(second.start()) << "a second server bound the same port";
  EXPECT_TRUE(second.listening_addresses().empty());
  // The message must name the port and the system's reason, as that is all a caller learns about a
  // failed start.
  EXPECT_NE(second.failure().find("port " + std::to_string(port) + ": Address already in use"), std::string::npos)
      << second.failure();
  // stop() has to be harmless after a start that failed, when there is nothing to close or join.
  second.stop();

  // The first server is unaffected.
  EXPECT_EQ(get_page("127.0.0.1", port).status, 200);
  // Both addresses are asked, because the failed start could have disturbed either of them.
  EXPECT_EQ(get_page("::1", port).status, 200);
}

TEST(PageServerLifecycle, APortHeldElsewhereOnEitherAddressIsPassedOverWhole) {
  for (const char* held : {"127.0.0.1", "::1"}) {
    // Takes a port on one address only, so the same number is still free on the other. That
    // half-free port is what the server must not settle for.
    const int blocker = listening_socket(held, 0);
    ASSERT_GE(blocker, 0);
    const std::uint16_t port = port_of(blocker);
    const char* other = std::string(held) == "::1" ? "127.0.0.1" : "::1";

    // The half-held port is tried first and 0 second, so success has to come from giving up the
    // first as a whole.
    PageServer server(fixture_store(), std::vector<std::uint16_t>{port, 0});
    ASSERT_TRUE(server.start()) << server.failure();
    EXPECT_NE(server.port(), port) << held;
    EXPECT_EQ(server.listening_addresses(), (std::vector<std::string>{"127.0.0.1", "::1"})) << held;
    for (const char* address : {"127.0.0.1", "::1"})
      EXPECT_EQ(get_page(address, server.port()).body, fixture_content("/index.html")) << held << " " << address;
    // What the passed-over port took on the other address was given back at once.
    EXPECT_TRUE(bindable(other, port)) << held;

    // With no second choice it must fail, and still release the address it could have had.
    PageServer only_that(fixture_store(), port);
    EXPECT_FALSE(only_that.start()) << held;
    EXPECT_TRUE(bindable(other, port)) << held;
    close(blocker);
  }
}

// Runs `body` in a forked child and returns what it reports.
std::string in_child(const std::function<std::string()>& body) {
  // The child changes its network and starts a process under another user, which must not spill
  // into the rest of the suite. It reports by text over a pipe, since assertions that fail in a
  // child would not be counted here.
  int channel[2];
  if (pipe(channel) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const std::string text = body();
    const ssize_t ignored = write(channel[1], text.data(), text.size());
    (void)ignored;
    // Leaves without exit handlers or the destructors of static objects; these belong to the
    // parent, and output it had buffered could otherwise appear twice.
    _exit(0);
  }
  // The read below ends only when all copies of the write end are closed, the parent's own
  // included.
  close(channel[1]);
  std::string text;
  char chunk[512];
  // Reads before waiting: a child with more text than the pipe holds would block in write() while
  // the parent blocked in waitpid().
  for (ssize_t got; (got = read(channel[0], chunk, sizeof chunk)) > 0;) text.append(chunk, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended abnormally";
  return text;
}

// In the child: a network namespace of its own, its loopback up. Empty when that worked.
std::string private_network() {
  // A new network namespace has no ports in use, so fixed numbers can be used there, but its
  // loopback starts switched off. The socket must be made after this call to belong to the new
  // network.
  if (unshare(CLONE_NEWNET) != 0) return std::string("unshare: ") + strerror(errno);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // Reads the present flags first and only adds IFF_UP, because setting the flags replaces the
  // whole set.
  const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
  if (fd >= 0) close(fd);
  return up ? "" : std::string("loopback: ") + strerror(errno);
}

// Another user (uid 4001) who, in this network, holds UDP on [::] (both families) and
// listens on TCP [::1] at each of `ports`, as one would to catch a window that asks for
// "localhost". Holds them until this process ends; empty on success.
std::string other_user_holds(const std::vector<std::uint16_t>& ports) {
  int ready[2];
  if (pipe(ready) != 0) return "pipe failed";
  // Noted before the fork, so the child can later tell whether its parent is still there.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid > 0) {
    close(ready[1]);
    std::string answer;
    char chunk[256];
    // Waits until the child closes its end, which it does once the ports are held or something
    // failed. The server is therefore never started before the ports are taken.
    for (ssize_t got; (got = read(ready[0], chunk, sizeof chunk)) > 0;) answer.append(chunk, got);
    close(ready[0]);
    return answer == "ready" ? "" : "the other user: " + answer;
  }
  // Nothing of the test's own may stay open here: its pipes would never reach their end.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != ready[1]) close(fd);
  // Closing the pipe is part of the message: it ends the parent's read while this process lives on
  // to hold the ports.
  const auto say = [&](const std::string& text) {
    const ssize_t ignored = write(ready[1], text.data(), text.size());
    (void)ignored;
    close(ready[1]);
  };
  // The order matters: groups first, then the group id, the user id last, because a process that
  // has given up root may no longer change its groups. Setting real, effective and saved ids
  // together leaves no way back.
  const gid_t groups[] = {4000};
  if (setgroups(1, groups) != 0 || setresgid(4001, 4001, 4001) != 0 || setresuid(4001, 4001, 4001) != 0) {
    say(std::string("setresuid: ") + strerror(errno));
    _exit(0);
  }
  // Ends with the test's child (a change of user clears this, so it comes after).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent ended before the death signal was set, none will ever come; a changed parent id
  // reveals that, and the process leaves.
  if (getppid() != parent) _exit(0);
  for (const std::uint16_t port : ports) {
    const int udp = socket(AF_INET6, SOCK_DGRAM, 0);
    // Switches off IPv6-only mode, so that one socket on [::] takes the UDP port for IPv4 as well.
    const int no = 0;
    setsockopt(udp, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    const Address any = make_address("::", port);
    if (bind(udp, reinterpret_cast<const sockaddr*>(&any.storage), any.length) != 0) {
      say("udp " + std::to_string(port) + ": " + strerror(errno));
      _exit(0);
    }
    // The descriptor is not kept because nothing closes it: the port stays held until the process
    // ends.
    if (listening_socket("::1", port) < 0) {
      say("tcp [::1]:" + std::to_string(port) + ": " + strerror(errno));
      _exit(0);
    }
  }
  say("ready");
  // pause() returns after a handled signal, so it is called in a loop.
  for (;;) pause();
}

// The child gathers its findings in one string, which the parent compares as a whole. A difference
// therefore shows how far the server got and which step went wrong.
TEST(PageServerLifecycle, AnotherUserHoldingThePortsOnIpv6LoopbackGetsNoneOfThePage) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a network of its own and a second user";
  const std::vector<std::uint16_t> held = {15001, 15002};
  const std::string report = in_child([&]() -> std::string {
    // The "skip: " prefix tells the parent that the system refused a private network, which is no
    // fault of the server. Other problems come back as plain text and fail the comparison.
    if (const std::string failed = private_network(); !failed.empty()) return "skip: " + failed;
    if (const std::string failed = other_user_holds(held); !failed.empty()) return failed;
    std::string out;

    // The ports drawn first are all held: the server takes one that is wholly its own.
    PageServer server(fixture_store(), std::vector<std::uint16_t>{15001, 15002, 0});
    if (!server.start()) return "did not start: " + server.failure();
    const std::uint16_t port = server.port();
    // The two held ports come first in the list, so anything other than those numbers shows that
    // the server moved on to the one chosen by the system.
    out += port == 15001 || port == 15002 ? "took a held port; " : "elsewhere; ";
    for (const char* address : {"127.0.0.1", "::1"})
      out += get_page(address, port).body == fixture_content("/index.html") ? "ours; " : "not ours; ";
    server.stop();

    // Nothing but held ports: it refuses, and says which address was taken.
    PageServer cornered(fixture_store(), std::vector<std::uint16_t>{15001, 15002});
    out += cornered.start() ? "started" : cornered.failure();
    out += bindable("127.0.0.1", 15001) && bindable("127.0.0.1", 15002) ? "; released" : "; kept 127.0.0.1";
    return out;
  });
  // Has to happen here: a skip declared in the child would be lost with it.
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report,
            "elsewhere; ours; ours; found no port it could hold on every loopback address "
            "(2 tried; the last: ::1 port 15002: Address already in use); released");
}

TEST(PageServerLifecycle, StopClosesThePort) {
  PageServer server(fixture_store(), 0);
  ASSERT_TRUE(server.start());
  const std::uint16_t port = server.port();
  // A client still connected (and idle) when the server stops must not keep it from stopping.
  Connection idle(make_address("127.0.0.1", port));
  ASSERT_TRUE(idle.connected());
  server.stop();
  // The repeated call checks that stopping twice does no harm.
  server.stop();
  for (const char* address : {"127.0.0.1", "::1"}) {
    Connection c(make_address(address, port));
    EXPECT_FALSE(c.connected()) << address;
    // A refusal shows that nothing listens any more; a socket left open without a thread would
    // still let the kernel complete the connection.
    EXPECT_EQ(c.error(), ECONNREFUSED) << address;
  }
}

}  // namespace
}  // namespace tessel
