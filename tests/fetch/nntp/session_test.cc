// The session's start: greeting, CAPABILITIES and its fallbacks, MODE
// READER, AUTHINFO and when the password may go out.
#include <gtest/gtest.h>

#include "fetch/nntp/client_fixture.h"

namespace {

using nntp::Status;

// One member without the outer braces, so that each test can put its own settings in front of it.
const char kOneGroup[] = R"("groups": {"g": {"articles": [{"number": 1}]}})";

TEST_F(NntpClientTest, GreetingOf400Or502IsBusy) {
  for (const char* code : {"400", "502"}) {
    Start(std::string(R"({"greeting": )") + code + ", " + kOneGroup + "}");
    // Access() is asked again in each round, because Start has replaced the server and the port
    // may be another one.
    nntp::Client client(door, Access());
    nntp::Outcome outcome = client.Connect();
    EXPECT_EQ(outcome.status, Status::kBusy) << code;
    EXPECT_NE(outcome.reason.find(code), std::string::npos) << outcome.reason;
    EXPECT_FALSE(client.connected());
  }
}

TEST_F(NntpClientTest, SecondConnectionRefusedIsBusy) {
  Start(std::string(R"({"max_connections": 1, )") + kOneGroup + "}");
  nntp::Client first(door, Access());
  ASSERT_TRUE(first.Connect().ok());
  // `first` is still in scope and holds the one connection the server allows, which is what gets
  // the second refused.
  nntp::Client second(door, Access());
  EXPECT_EQ(second.Connect().status, Status::kBusy);
  // The first goes on undisturbed.
  EXPECT_TRUE(first.SelectGroup("g").outcome.ok());
}

TEST_F(NntpClientTest, ReaderServerGetsNoModeReader) {
  Start(std::string("{") + kOneGroup + "}");
  nntp::Client client(door, Access());
  ASSERT_TRUE(client.Connect().ok());
  // MODE READER is meant for servers that must be switched to reading first, and this scenario
  // does not ask for that.
  EXPECT_EQ(CountCommands("MODE READER"), 0);
  EXPECT_EQ(Commands().front(), "plain CAPABILITIES");
  client.Quit();
  EXPECT_FALSE(client.connected());
  EXPECT_EQ(Commands().back(), "plain QUIT");
}

TEST_F(NntpClientTest, ModeReaderOnceThenCapabilitiesAgain) {
  Start(std::string(R"({"mode_reader": true, )") + kOneGroup + "}");
  nntp::Client client(door, Access());
  ASSERT_TRUE(client.Connect().ok());
  // The whole log is compared, so a second MODE READER would fail as well. The capabilities are
  // read again because the switch can change them, which makes the first list stale.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"plain CAPABILITIES", "plain MODE READER",
                                                  "plain CAPABILITIES"}));
  const auto& labels = client.capabilities();
  // Whole labels are compared, so a MODE-READER label would not pass for READER.
  EXPECT_NE(std::find(labels.begin(), labels.end(), "READER"), labels.end());
}

TEST_F(NntpClientTest, CapabilitiesRefusedStillGetsModeReaderAndFallbacks) {
  Start(std::string(R"({"capabilities": false, "over": false, )") + kOneGroup + "}");
  nntp::Client client(door, Access());
  ASSERT_TRUE(client.Connect().ok());
  // Without a capability list the client cannot tell whether the switch is needed, so it sends the
  // command once to find out.
  EXPECT_EQ(CountCommands("MODE READER"), 1);
  ASSERT_TRUE(client.SelectGroup("g").outcome.ok());
  nntp::Listing listing = client.ListNew(1, 1);
  ASSERT_TRUE(listing.outcome.ok()) << listing.outcome.reason;
  ASSERT_EQ(listing.articles.size(), 1u);
  // An OVER tried earlier would not be counted here, since the prefix has to match at the first
  // letter of the command.
  EXPECT_EQ(CountCommands("XOVER"), 1);
}

// The server would take this login in the clear, so the refusal in the first block is the client's
// own decision. No AUTHINFO may be logged there, not even the one with the user name.
TEST_F(NntpClientTest, LoginInTheClearOnlyWhenAllowed) {
  Start(std::string(R"({"user": "sysop", "password": "s3cret", "auth_needs_tls": false, )") +
        kOneGroup + "}");
  nntp::ServerAccess access = Access();
  access.user = "sysop";
  access.password = "s3cret";
  {
    nntp::Client client(door, access);
    nntp::Outcome outcome = client.Connect();
    EXPECT_EQ(outcome.status, Status::kEncryptionNeeded);
    // Counted before the second session starts, because the log gathers the commands of all
    // connections.
    EXPECT_EQ(CountCommands("AUTHINFO"), 0);
  }
  access.plain_login = true;
  nntp::Client client(door, access);
  ASSERT_TRUE(client.Connect().ok());
  EXPECT_TRUE(client.authenticated());
  EXPECT_EQ(Commands().back(), "plain CAPABILITIES");  // read again after the login
}

// Now the client may log in without TLS, but the server asks for encryption. The refusal has to
// stop the login before AUTHINFO PASS; an AUTHINFO USER sent earlier is allowed.
TEST_F(NntpClientTest, ServerWanting483KeepsThePassword) {
  Start(std::string(R"({"user": "sysop", "password": "s3cret", )") + kOneGroup + "}");
  nntp::ServerAccess access = Access();
  access.user = "sysop";
  access.password = "s3cret";
  access.plain_login = true;
  nntp::Client client(door, access);
  EXPECT_EQ(client.Connect().status, Status::kEncryptionNeeded);
  EXPECT_EQ(CountCommands("AUTHINFO PASS"), 0);
}

TEST_F(NntpClientTest, WrongPasswordIs481WithoutThePasswordInTheReason) {
  Start(std::string(R"({"user": "sysop", "password": "s3cret", "auth_needs_tls": false, )") +
        kOneGroup + "}");
  nntp::ServerAccess access = Access();
  access.user = "sysop";
  access.password = "wrong-one";
  access.plain_login = true;
  nntp::Client client(door, access);
  nntp::Outcome outcome = client.Connect();
  EXPECT_EQ(outcome.status, Status::kAuthRefused);
  EXPECT_NE(outcome.reason.find("481"), std::string::npos);
  // The reason is text for people to read, so it may name the server's code but must not repeat
  // the password.
  EXPECT_EQ(outcome.reason.find("wrong-one"), std::string::npos);
}

TEST_F(NntpClientTest, LoginAskedWithoutUserIsLoginNeeded) {
  Start(std::string(R"({"require_auth": true, )") + kOneGroup + "}");
  nntp::Client client(door, Access());
  // Connecting succeeds without a user; that a login is wanted shows only when the group is
  // selected.
  ASSERT_TRUE(client.Connect().ok());
  EXPECT_EQ(client.SelectGroup("g").outcome.status, Status::kAuthNeeded);
}

TEST_F(NntpClientTest, LongStatusLineIsProtocolError) {
  Start(std::string(R"({"faults": [{"type": "long_status", "command": "GROUP"}], )") + kOneGroup +
        "}");
  nntp::Client client(door, Access());
  ASSERT_TRUE(client.Connect().ok());
  nntp::GroupInfo info = client.SelectGroup("g");
  EXPECT_EQ(info.outcome.status, Status::kProtocolError);
  // NNTP limits a status line to 512 bytes including its line end. Past that the client closes the
  // connection, unlike after a malformed 211, where the line was complete and the session stays
  // usable.
  EXPECT_NE(info.outcome.reason.find("512"), std::string::npos);
  EXPECT_FALSE(client.connected());
}

TEST_F(NntpClientTest, StallPastTheTimeoutEnds) {
  Start(std::string(R"({"faults": [{"type": "stall", "command": "GROUP"}], )") + kOneGroup + "}");
  nntp::ServerAccess access = Access();
  access.timeout_seconds = 2;
  nntp::Client client(door, access);
  ASSERT_TRUE(client.Connect().ok());
  // Put in after Connect, so the waits of the session's start still use the real poll. The door
  // belongs to this test's fixture, so the replacement ends with the test.
  door.calls().poll = ShortPoll;
  nntp::GroupInfo info = client.SelectGroup("g");
  EXPECT_EQ(info.outcome.status, Status::kTimeout);
  // The reason names the configured 2 s, although ShortPoll cuts a wait of 2000 ms to 250.
  EXPECT_NE(info.outcome.reason.find("within 2 s"), std::string::npos) << info.outcome.reason;
  EXPECT_FALSE(client.connected());
}

TEST_F(NntpClientTest, NothingListeningIsConnectFailed) {
  Start(std::string("{") + kOneGroup + "}");
  // Taken while the server still exists, because Access() reads the port through the pointer that
  // is reset next.
  nntp::ServerAccess access = Access();
  server.reset();  // the port is free again, and nobody listens
  nntp::Client client(door, access);
  nntp::Outcome outcome = client.Connect();
  EXPECT_EQ(outcome.status, Status::kConnectFailed);
  EXPECT_NE(outcome.reason.find("127.0.0.1:"), std::string::npos) << outcome.reason;
}

}  // namespace
