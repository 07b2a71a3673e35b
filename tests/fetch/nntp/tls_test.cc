// TLS at once and by STARTTLS against the test CA; what is refused.
#include <gtest/gtest.h>

#include "fetch/nntp/client_fixture.h"

namespace {

using nntp::Status;

// Adds two certificate sets to the fixture, made once for the whole suite because each takes
// several openssl runs. `good` fits the hosts the tests connect to, `wrong` is issued for
// news.example.org. StartTls hands one set to the server, and TlsAccess trusts the CA of `good`
// unless a test changes ca_file.
class TlsTest : public NntpClientTest {
 protected:
  static void SetUpTestSuite() {
    certificates_dir = new ScopedTempDir;
    good = MakeTestCertificates(certificates_dir->path());
    MakeDir(*certificates_dir / "wrong");
    // The slash at the end is needed: MakeTestCertificates puts the file names straight behind the
    // string, as in "wrong/" + "ca.pem".
    wrong = MakeTestCertificates(*certificates_dir / "wrong/", "DNS:news.example.org");
  }
  // The certificate files must outlive the temporary directories of the single tests, so their
  // directory is freed only after the last one.
  static void TearDownTestSuite() { delete certificates_dir; }

  // `extra` lands right behind the "key" member, so it must be empty or begin with a comma.
  void StartTls(const std::string& mode, const TestCertificates& certificates,
                const std::string& extra = "") {
    Start(R"({"tls": ")" + mode + R"(", "cert": ")" + certificates.cert_file + R"(", "key": ")" +
          certificates.key_file + "\"" + extra +
          R"(, "groups": {"g": {"articles": [{"number": 1}]}}})");
  }

  nntp::ServerAccess TlsAccess(nntp::TlsMode mode, const std::string& host = "127.0.0.1") {
    nntp::ServerAccess access = Access();
    access.host = host;
    access.tls = mode;
    access.ca_file = good.ca_file;
    return access;
  }

  static ScopedTempDir* certificates_dir;
  static TestCertificates good;
  static TestCertificates wrong;
};

ScopedTempDir* TlsTest::certificates_dir = nullptr;
TestCertificates TlsTest::good;
TestCertificates TlsTest::wrong;

TEST_F(TlsTest, ImplicitTlsVerifiedByNameAndByAddress) {
  StartTls("implicit", good);
  // A certificate lists addresses and DNS names as different kinds of entry, so both ways of
  // checking the host are tried.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    nntp::Client client(door, TlsAccess(nntp::TlsMode::kImplicit, host));
    nntp::Outcome outcome = client.Connect();
    ASSERT_TRUE(outcome.ok()) << host << ": " << outcome.reason;
    EXPECT_TRUE(client.secure());
    ASSERT_TRUE(client.SelectGroup("g").outcome.ok());
    std::vector<nntp::Article> got = Fetch(client, {1});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].outcome.ok());
  }
}

TEST_F(TlsTest, StartTlsAfterModeReaderThenLoginInsideTls) {
  StartTls("starttls", good, R"(, "mode_reader": true, "user": "sysop", "password": "pw")");
  nntp::ServerAccess access = TlsAccess(nntp::TlsMode::kStartTls);
  access.user = "sysop";
  access.password = "pw";
  nntp::Client client(door, access);
  nntp::Outcome outcome = client.Connect();
  ASSERT_TRUE(outcome.ok()) << outcome.reason;
  EXPECT_TRUE(client.secure());
  EXPECT_TRUE(client.authenticated());
  // The order is the point here: MODE READER goes out before STARTTLS, the capabilities are read
  // afresh once TLS stands, and both AUTHINFO lines are marked tls. The log shows the password as
  // ***.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"plain CAPABILITIES", "plain MODE READER",
                                                  "plain CAPABILITIES", "plain STARTTLS",
                                                  "tls CAPABILITIES", "tls AUTHINFO USER sysop",
                                                  "tls AUTHINFO PASS ***", "tls CAPABILITIES"}));
}

TEST_F(TlsTest, WrongHostNameRefused) {
  StartTls("implicit", wrong);
  nntp::ServerAccess access = TlsAccess(nntp::TlsMode::kImplicit);
  access.ca_file = wrong.ca_file;  // a trusted CA, but not this name
  nntp::Client client(door, access);
  nntp::Outcome outcome = client.Connect();
  EXPECT_EQ(outcome.status, Status::kTlsFailed);
  // The status is the same as for an unknown CA, so the text has to show that it was the name that
  // failed.
  EXPECT_NE(outcome.reason.find("mismatch"), std::string::npos) << outcome.reason;
  EXPECT_FALSE(client.connected());
}

TEST_F(TlsTest, UnknownCaRefusedBySystemStore) {
  StartTls("implicit", good);
  nntp::ServerAccess access = TlsAccess(nntp::TlsMode::kImplicit);
  // Without a file the system's store decides, and the CA made for this suite is not in it.
  access.ca_file.clear();
  nntp::Client client(door, access);
  nntp::Outcome outcome = client.Connect();
  EXPECT_EQ(outcome.status, Status::kTlsFailed);
  EXPECT_NE(outcome.reason.find("certificate"), std::string::npos) << outcome.reason;
}

TEST_F(TlsTest, WrongHostNameAfterStartTlsNeverFallsBackToPlain) {
  StartTls("starttls", wrong, R"(, "user": "sysop", "password": "pw")");
  nntp::ServerAccess access = TlsAccess(nntp::TlsMode::kStartTls);
  access.ca_file = wrong.ca_file;
  access.user = "sysop";
  access.password = "pw";
  access.plain_login = true;  // even so: TLS was asked for
  nntp::Client client(door, access);
  EXPECT_EQ(client.Connect().status, Status::kTlsFailed);
  EXPECT_FALSE(client.connected());
  // The prefix is matched after plain or tls, so zero means that neither user name nor password
  // went out on either kind of connection.
  EXPECT_EQ(CountCommands("AUTHINFO"), 0);
}

TEST_F(TlsTest, StartTlsMissingIsRefusedNotSkipped) {
  // This server is given no TLS settings, so it has no STARTTLS to offer. The client must end
  // there and not carry on in the clear with the login it was given.
  Start(R"({"user": "sysop", "password": "pw", "groups": {"g": {}}})");
  nntp::ServerAccess access = TlsAccess(nntp::TlsMode::kStartTls);
  access.user = "sysop";
  access.password = "pw";
  nntp::Client client(door, access);
  nntp::Outcome outcome = client.Connect();
  EXPECT_EQ(outcome.status, Status::kTlsFailed);
  EXPECT_NE(outcome.reason.find("STARTTLS"), std::string::npos);
  EXPECT_EQ(CountCommands("AUTHINFO"), 0);
}

TEST_F(TlsTest, TornTlsRecordsGiveTheSameArticles) {
  std::string expected;
  Start(R"({"tls": "implicit", "cert": ")" + good.cert_file + R"(", "key": ")" + good.key_file +
        "\", " + TornArticleGroups(&expected) + "}");
  // This recv sits beneath TLS, so it is the encrypted records that are cut, not the article text.
  door.calls().recv = TornRecv;
  // A TLS record has a header of 5 bytes and carries up to 16384 bytes of text. Pieces of 1 split
  // the header, pieces of 5 can hold just the header, and 16385 falls short of a full record with
  // its header and cipher overhead.
  for (std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{16385}}) {
    piece_size = size;
    ExpectTornArticles(door, TlsAccess(nntp::TlsMode::kImplicit), expected);
  }
}

TEST_F(TlsTest, TlsToPlainPortSaysTheServerSpokePlainText) {
  Start(R"({"groups": {"g": {}}})");
  nntp::Client client(door, TlsAccess(nntp::TlsMode::kImplicit));
  nntp::Outcome outcome = client.Connect();
  EXPECT_EQ(outcome.status, Status::kTlsFailed);
  // An NNTP server speaks first, so its greeting arrives where a TLS reply was due, and the client
  // quotes that line in the reason.
  EXPECT_NE(outcome.reason.find("plain text (\"200 talvorn test server ready\")"),
            std::string::npos)
      << outcome.reason;
}

// Both sides wait here: the client for a greeting, the server for a TLS handshake. Only the
// time-out ends it, so the reason can do no more than ask.
TEST_F(TlsTest, PlainToTlsPortAsksWhetherItIsOne) {
  StartTls("implicit", good);
  // Set before Connect this time, because the wait to be shortened is the one for the greeting.
  door.calls().poll = ShortPoll;
  nntp::ServerAccess access = TlsAccess(nntp::TlsMode::kNone);
  access.timeout_seconds = 3;
  nntp::Client client(door, access);
  nntp::Outcome outcome = client.Connect();
  EXPECT_EQ(outcome.status, Status::kTimeout);
  EXPECT_EQ(outcome.reason, "no greeting within 3 s; is this a TLS port?");
}

}  // namespace
