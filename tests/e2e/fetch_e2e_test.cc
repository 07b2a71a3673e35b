// talvorn-fetch against the scripted NNTP server, one fault each: the exit
// code, the line on stderr, the spool and state left, and a second fetch
// that completes the spool with no duplicate.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/fetch_fixture.h"
#include "support/file_checks.h"

namespace {

const std::string kGroup = "news.answers";

std::string OneGroup(const std::vector<ScenarioArticle>& articles, const std::string& more = "") {
  return "\"groups\": {\"" + kGroup + "\": {\"articles\": " + ArticlesJson(articles) + more + "}}";
}

// A fault of the server met by the first fetch; the second fetch, with the
// server mended (the fault used up, or taken out), completes the spool.
struct FaultCase {
  const char* name;
  std::string faults;      // the "faults" array, or empty
  std::string group_more;  // more members of the group
  std::string server_keys;
  int exit_code;
  const char* stderr_line;  // a part of it
  int articles_after_first;
  bool fault_stays;  // the second fetch runs on the same scenario
};

const FaultCase kFaultCases[] = {
    {"DroppedMidArticle", R"([{"type": "drop", "article": 3, "times": 1}])", "", "", 0,
     "article 3: ", 5, false},
    {"DroppedTwice", R"([{"type": "drop", "article": 3, "times": 2}])", "", "", 3,
     "article 3 failed twice", 4, true},
    {"StalledPastTheTimeout", R"([{"type": "stall", "article": 2, "times": 1}])", "",
     "timeout = 1\n", 0, "article 2: ", 5, false},
    {"BlockEndedByABareLf", R"([{"type": "bare_lf_end", "article": 4}])", "", "", 3,
     "article 4 failed twice", 4, false},
    {"BlockNotEnded", R"([{"type": "unterminated", "article": 5}])", "", "", 3,
     "article 5 failed twice", 4, false},
    {"StatusLineOver512Octets", R"([{"type": "long_status", "command": "GROUP"}])", "", "", 3,
     "group news.answers: ", 0, false},
    {"Malformed211", "", R"(, "reply_211": "211 5 one 5 news.answers")", "", 3,
     "group news.answers: ", 0, false},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FetchFaultTest : public FetchE2eTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FetchFaultTest, LeavesASafeStateAndASecondFetchCompletesIt) {
  const FaultCase& c = GetParam();
  std::string faults = c.faults.empty() ? "" : ", \"faults\": " + c.faults;
  Scenario(OneGroup(Numbered(1, 5), c.group_more) + faults);
  Config({kGroup}, c.server_keys);
  ProgramRun first = Fetch();
  EXPECT_EQ(first.exit_code, c.exit_code) << first.errors;
  EXPECT_NE(first.errors.find(c.stderr_line), std::string::npos) << first.errors;
  EXPECT_EQ(first.output, "");  // nothing on stdout off a terminal
  EXPECT_EQ(Spool().size(), static_cast<std::size_t>(c.articles_after_first));
  ExpectNoDuplicate();
  if (c.exit_code == 0) {
    EXPECT_EQ(Mark(kGroup), 5);
  }
  if (!c.fault_stays) Scenario(OneGroup(Numbered(1, 5)));
  ProgramRun second = Fetch();
  EXPECT_EQ(second.exit_code, 0) << second.errors;
  EXPECT_EQ(Spool().size(), 5u);
  ExpectNoDuplicate();
  EXPECT_EQ(Mark(kGroup), 5);
}

INSTANTIATE_TEST_SUITE_P(Faults, FetchFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(FetchE2eTest, GapsOf423AreSkippedAndTheMarkMovesOn) {
  std::vector<ScenarioArticle> articles = Numbered(1, 6);
  articles[1].extra = ", \"gone\": true";
  articles[3].extra = ", \"gone\": true";
  Scenario(OneGroup(articles));
  Config({kGroup});
  ProgramRun run = Fetch();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(SpoolIds(), (std::vector<std::string>{"<1.a@test>", "<3.a@test>", "<5.a@test>",
                                                  "<6.a@test>"}));
  EXPECT_EQ(Mark(kGroup), 6);
  EXPECT_NE(ReadBytes(home + "FETCH.LOG").find("main: 4 articles, "), std::string::npos);
  EXPECT_NE(ReadBytes(home + "FETCH.LOG").find("2 expired skipped"), std::string::npos);
  EXPECT_EQ(Fetch().exit_code, 0);
  EXPECT_EQ(Spool().size(), 4u);
}

// The server's numbers start again below the mark: everything is asked
// for from the low mark, and the history keeps out what is there.
TEST_F(FetchE2eTest, AGroupRenumberedBetweenTwoRunsIsFetchedAgainWithoutDuplicates) {
  std::vector<ScenarioArticle> before;
  for (int n = 101; n <= 104; ++n) before.push_back({n, "<" + std::to_string(n) + "@r>", ""});
  Scenario(OneGroup(before));
  Config({kGroup});
  ASSERT_EQ(Fetch().exit_code, 0);
  EXPECT_EQ(Mark(kGroup), 104);
  std::vector<ScenarioArticle> after;
  for (int n = 1; n <= 6; ++n) after.push_back({n, "<" + std::to_string(n + 100) + "@r>", ""});
  Scenario(OneGroup(after));
  ProgramRun run = Fetch();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_NE(run.errors.find("below the stored mark 104: the group was renumbered"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(Spool().size(), 6u);
  ExpectNoDuplicate();
  EXPECT_EQ(Mark(kGroup), 6);
}

TEST_F(FetchE2eTest, AGroupThatVanishesKeepsItsMark) {
  Scenario(OneGroup(Numbered(1, 3)));
  Config({kGroup});
  ASSERT_EQ(Fetch().exit_code, 0);
  Scenario(R"("groups": {})");
  ProgramRun run = Fetch();
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_NE(run.errors.find("server main, group news.answers: the server has no such group (411)"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(Mark(kGroup), 3);
  EXPECT_NE(ReadBytes(home + "FETCH.LOG").find("411"), std::string::npos);
  Scenario(OneGroup(Numbered(1, 4)));
  EXPECT_EQ(Fetch().exit_code, 0);
  EXPECT_EQ(Spool().size(), 4u);
  ExpectNoDuplicate();
}

TEST_F(FetchE2eTest, AnArticleOverTheSizeLimitIsSkippedAndTheMarkMovesOn) {
  std::vector<ScenarioArticle> articles = Numbered(1, 3);
  articles[1].extra = ", \"text\": \"Subject: big\\nMessage-ID: <2.a@test>\\n\\n" +
                      std::string(3000, 'x') + "\\n\"";
  Scenario(OneGroup(articles));
  Config({kGroup}, "max_article = 1000\n");
  ProgramRun run = Fetch();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_NE(run.errors.find("article 2 is larger than max_article (1000 bytes); skipped"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(SpoolIds(), (std::vector<std::string>{"<1.a@test>", "<3.a@test>"}));
  EXPECT_EQ(Mark(kGroup), 3);
}

TEST_F(FetchE2eTest, AMessageIdIn220ThatDiffersIsLoggedAndBothAreRemembered) {
  std::vector<ScenarioArticle> articles = Numbered(1, 2);
  articles[1].extra = ", \"reply_id\": \"<other@id>\"";
  Scenario(OneGroup(articles));
  Config({kGroup});
  ProgramRun run = Fetch();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_NE(run.errors.find("the 220 line names <other@id> but its header <2.a@test>"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(SpoolIds(), (std::vector<std::string>{"<1.a@test>", "<2.a@test>"}));
  std::string state = ReadBytes(home + "FETCH.DAT");
  EXPECT_NE(state.find("id <other@id>\n"), std::string::npos);
  EXPECT_NE(state.find("id <2.a@test>\n"), std::string::npos);
}

// The server forgets the login after the second ARTICLE: the fetch logs
// in once more and goes on. The password never reaches stderr or the log.
TEST_F(FetchE2eTest, A480InMidSessionLogsInAgain) {
  Scenario(OneGroup(Numbered(1, 4)) +
           R"(, "user": "sysop", "password": "s3cret!pw", "auth_needs_tls": false,
               "require_auth": true, "revoke_auth_after": 2)");
  WriteBytes(home + "news.pw", "s3cret!pw\n");
  ASSERT_EQ(::chmod((home + "news.pw").c_str(), 0600), 0);
  Config({kGroup}, "user = sysop\npassword_file = news.pw\nplain_login = yes\n");
  ProgramRun run = Fetch();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(Spool().size(), 4u);
  std::string log = ReadBytes(root + "server.log");
  EXPECT_NE(log.find("AUTHINFO PASS ***"), log.rfind("AUTHINFO PASS ***")) << log;  // twice
  EXPECT_EQ(ReadBytes(home + "FETCH.LOG").find("s3cret"), std::string::npos);
  EXPECT_EQ(run.errors.find("s3cret"), std::string::npos);
  // A password file that others may read is refused before anything is done.
  ASSERT_EQ(::chmod((home + "news.pw").c_str(), 0644), 0);
  ProgramRun refused = Fetch();
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.errors.find("may be read by its group or others"), std::string::npos)
      << refused.errors;
  EXPECT_EQ(refused.errors.find("s3cret"), std::string::npos);
}

TEST_F(FetchE2eTest, AWrongPasswordEndsWithExit2AndLeavesTheStateAsItWas) {
  Scenario(OneGroup(Numbered(1, 2)) +
           R"(, "user": "sysop", "password": "right", "auth_needs_tls": false)");
  WriteBytes(home + "news.pw", "wrong\n");
  ASSERT_EQ(::chmod((home + "news.pw").c_str(), 0600), 0);
  Config({kGroup}, "user = sysop\npassword_file = news.pw\nplain_login = yes\n");
  ProgramRun run = Fetch();
  EXPECT_EQ(run.exit_code, 2) << run.errors;
  EXPECT_NE(run.errors.find("the login was refused"), std::string::npos) << run.errors;
  EXPECT_TRUE(Spool().empty());
  EXPECT_EQ(Mark(kGroup), -1);
}

// 400 and 502 at the greeting: that server is passed over, and the group
// comes from the next one.
TEST_F(FetchE2eTest, ABusyServerAtTheGreetingIsPassedOver) {
  for (const char* greeting : {"400", "502"}) {
    SCOPED_TRACE(greeting);
    ScopedTempDir other;
    WriteBytes(other / "busy.json", std::string("{\"greeting\": ") + greeting + "}");
    ScriptedNntpServer busy(other / "busy.json");
    Scenario(OneGroup(Numbered(1, 2)));
    if (!server) StartServer();
    WriteBytes(home + "FETCH.INI",
               "[server busy]\nhost = 127.0.0.1\nport = " + std::to_string(busy.port()) +
                   "\ntls = none\n[server main]\nhost = 127.0.0.1\nport = " +
                   std::to_string(server->port()) + "\ntls = none\n[group " + kGroup +
                   "]\nservers = busy, main\n");
    ProgramRun run = Fetch();
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_NE(run.errors.find("server busy: "), std::string::npos) << run.errors;
    EXPECT_EQ(Spool().size(), 2u);
    // Alone, the busy server leaves the group incomplete.
    WriteBytes(home + "FETCH.INI", "[server busy]\nhost = 127.0.0.1\nport = " +
                                       std::to_string(busy.port()) + "\ntls = none\n[group " +
                                       kGroup + "]\nservers = busy\n");
    EXPECT_EQ(Fetch().exit_code, 3);
  }
}

// Another client holds the account's one connection: the fetch is
// refused, and the next one, once it is free, completes the spool.
TEST_F(FetchE2eTest, AServerThatRefusesASecondConnection) {
  Scenario(OneGroup(Numbered(1, 3)) + R"(, "max_connections": 1)");
  Config({kGroup});
  int other = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server->port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  char greeting[64];
  ASSERT_GT(::read(other, greeting, sizeof greeting), 0);  // it is being served
  ProgramRun refused = Fetch();
  EXPECT_EQ(refused.exit_code, 3);
  EXPECT_NE(refused.errors.find("server main: "), std::string::npos) << refused.errors;
  EXPECT_TRUE(Spool().empty());
  ::close(other);
  ProgramRun run = Fetch();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(Spool().size(), 3u);
}

// Lines of 100,000 characters and lines that begin with dots are stored
// as the article has them.
TEST_F(FetchE2eTest, LongAndDotStuffedLinesAreStoredWhole) {
  std::string body;
  for (int length : {99'999, 100'000, 100'001}) body += std::string(length, 'L') + "\\n";
  body += ".\\n..\\n.leading dot\\n...three\\n";
  std::vector<ScenarioArticle> articles = Numbered(1, 1);
  articles[0].extra = ", \"text\": \"Subject: long\\nMessage-ID: <1.a@test>\\n\\n" + body + "\"";
  Scenario(OneGroup(articles));
  Config({kGroup});
  ProgramRun run = Fetch();
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  std::string expected = "Subject: long\nMessage-ID: <1.a@test>\n\n" + std::string(99'999, 'L') +
                         "\n" + std::string(100'000, 'L') + "\n" + std::string(100'001, 'L') +
                         "\n.\n..\n.leading dot\n...three\n";
  EXPECT_EQ(ReadBytes(spool + "1"), expected);
}

// Two groups carry one article, and two servers the same group: each
// article is stored once.
TEST_F(FetchE2eTest, ACrossPostAndTwoServersStoreOnce) {
  std::string groups = R"("groups": {"news.answers": {"articles": )" +
                       ArticlesJson({{1, "<cross@post>", ""}, {2, "<2.a@test>", ""}}) +
                       R"(}, "comp.answers": {"articles": )" +
                       ArticlesJson({{7, "<cross@post>", ""}, {8, "<8.c@test>", ""}}) + "}}";
  Scenario(groups);
  StartServer();
  ScopedTempDir other;
  WriteBytes(other / "second.json", "{" + groups + "}");
  ScriptedNntpServer second(other / "second.json", other / "second.log");
  std::string text;
  for (auto [name, port] : {std::pair{"main", server->port()}, std::pair{"second", second.port()}}) {
    text += std::string("[server ") + name + "]\nhost = 127.0.0.1\nport = " +
            std::to_string(port) + "\ntls = none\n";
  }
  text += "[group news.answers]\nservers = main, second\n[group comp.answers]\nservers = main, second\n";
  WriteBytes(home + "FETCH.INI", text);
  ProgramRun run = Fetch();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(SpoolIds(), (std::vector<std::string>{"<cross@post>", "<2.a@test>", "<8.c@test>"}));
  ExpectNoDuplicate();
  // The second server was asked for nothing: its listing named only what
  // the history holds.
  EXPECT_EQ(ReadBytes(other / "second.log").find("ARTICLE"), std::string::npos);
  EXPECT_NE(ReadBytes(home + "FETCH.LOG").find("second: 0 articles, 0 bytes fetched; 4 duplicates"),
            std::string::npos);
}

// The whole fetch stops at its time limit, with what it took kept.
TEST_F(FetchE2eTest, TheTimeLimitEndsTheFetchWithTheStateSafe) {
  Scenario(OneGroup(Numbered(1, 3)) + R"(, "faults": [{"type": "stall", "article": 2}])");
  // A read that stalls is ended by the whole fetch's time limit, not left
  // to wait out its own timeout of 60 s.
  Config({kGroup}, "timeout = 60\n", "[fetch]\ntime_limit = 1\n");
  auto start = std::chrono::steady_clock::now();
  ProgramRun run = Fetch();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(run.exit_code, 3) << run.errors;
  EXPECT_NE(run.errors.find("the time limit of 1 seconds was reached"), std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("failed twice"), std::string::npos) << run.errors;
  EXPECT_EQ(SpoolIds(), std::vector<std::string>{"<1.a@test>"});
  EXPECT_EQ(Mark(kGroup), 1);
  Scenario(OneGroup(Numbered(1, 3)));
  EXPECT_EQ(Fetch().exit_code, 0);
  EXPECT_EQ(Spool().size(), 3u);
  ExpectNoDuplicate();
}

// The settings reach the session: implicit TLS verified against the CA
// file, and STARTTLS with the login inside it.
TEST_F(FetchE2eTest, TlsAndTheLoginInsideIt) {
  TestCertificates certificates = MakeTestCertificates(root);
  WriteBytes(home + "news.pw", "pw\n");
  ASSERT_EQ(::chmod((home + "news.pw").c_str(), 0600), 0);
  for (const char* tls : {"implicit", "starttls"}) {
    SCOPED_TRACE(tls);
    std::filesystem::remove(root + "server.log");
    Scenario(OneGroup(Numbered(1, 2)) + ", \"tls\": \"" + tls + "\", \"cert\": \"" +
             certificates.cert_file + "\", \"key\": \"" + certificates.key_file +
             "\", \"user\": \"sysop\", \"password\": \"pw\", \"require_auth\": true");
    Config({kGroup}, std::string("tls = ") + tls + "\nca_file = " + certificates.ca_file +
                         "\nuser = sysop\npassword_file = news.pw\n");
    ProgramRun run = Fetch();
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_NE(ReadBytes(root + "server.log").find(" tls AUTHINFO PASS ***"), std::string::npos);
    EXPECT_EQ(ReadBytes(root + "server.log").find(" plain AUTHINFO"), std::string::npos);
    // Without the CA file the system's store knows no such server.
    Config({kGroup}, std::string("tls = ") + tls + "\nuser = sysop\npassword_file = news.pw\n");
    ProgramRun refused = Fetch();
    EXPECT_EQ(refused.exit_code, 3);
    EXPECT_NE(refused.errors.find("server main: "), std::string::npos) << refused.errors;
    server.reset();
  }
  EXPECT_EQ(Spool().size(), 2u);
}

// On a terminal (script(1) gives it one) a progress line per group and the
// closing line per server; off one, nothing on stdout (the other cases).
TEST_F(FetchE2eTest, OnATerminalProgressAndClosingLines) {
  Scenario(OneGroup(Numbered(1, 2)));
  Config({kGroup});
  ProgramRun run = RunBuiltProgram("/usr/bin/script", {"-qec", BuiltProgram("talvorn-fetch"),
                                                       "/dev/null"},
                                   root, {"TALVORN=" + home});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("main news.answers: 1/2\r"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("main news.answers: 2/2\r"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("main: 2 articles, "), std::string::npos) << run.output;
}

// While a fetch holds the spool, PARVOSET moves nothing into it: the two
// take the same lock. The fetch stalls in its first article; the server's
// log says when it got there.
TEST_F(FetchE2eTest, ParvosetMovesNothingIntoASpoolBeingFetched) {
  // The server keeps article 1 back until PARVOSET has been refused, so
  // that the fetch holds the spool's lock until then.
  std::string release = root + "release";
  Scenario(OneGroup(Numbered(1, 2)) + R"(, "faults": [{"type": "hold", "article": 1, "times": 1, )"
           R"("until": ")" + release + R"("}])");
  Config({kGroup});
  MakeDir(root + "incoming");
  WriteBytes(root + "incoming/mail", "Subject: by mail\n\nbody\n");
  std::string program = BuiltProgram("talvorn-fetch");
  std::string environment = "TALVORN=" + home;
  pid_t fetch = ::fork();
  if (fetch == 0) {
    ::putenv(environment.data());
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int wait = 0; wait < 1000 && ReadBytes(root + "server.log").find("ARTICLE 1") ==
                                        std::string::npos;
       ++wait) {
    ::usleep(10'000);
  }
  ProgramRun parvoset = RunBuiltProgram(BuiltProgram("parvoset"), {root + "incoming", spool}, root);
  EXPECT_EQ(parvoset.exit_code, 5) << parvoset.output;
  EXPECT_TRUE(PathExists(root + "incoming/mail"));
  WriteBytes(release, "");
  int status = 0;
  ::waitpid(fetch, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Spool().size(), 2u);
  // Once the fetch is done, the move goes on from its highest number.
  EXPECT_EQ(RunBuiltProgram(BuiltProgram("parvoset"), {root + "incoming", spool}, root).exit_code,
            0);
  EXPECT_EQ(ReadBytes(spool + "3"), "Subject: by mail\n\nbody\n");
}

// -Check reports what a fetch would take and writes nothing.
TEST_F(FetchE2eTest, CheckReportsAndWritesNothing) {
  Scenario(OneGroup(Numbered(1, 3)));
  Config({kGroup});
  ProgramRun check = Fetch({"-Check"});
  EXPECT_EQ(check.exit_code, 0) << check.errors;
  EXPECT_NE(check.output.find("group news.answers: 3 articles (1-3), new here; a fetch would take 3"),
            std::string::npos)
      << check.output;
  EXPECT_EQ(Listing(spool), std::set<std::string>{});
  EXPECT_EQ(Listing(home), (std::set<std::string>{"FETCH.INI", "TALVORN.CFG"}));
  EXPECT_EQ(Fetch({"/check"}).exit_code, 0);
  EXPECT_EQ(Fetch({"-Bogus"}).exit_code, 2);
  // Another configuration keeps a state of its own.
  WriteBytes(home + "OTHER.INI", ReadBytes(home + "FETCH.INI"));
  EXPECT_EQ(Fetch({"-cfg=OTHER"}).exit_code, 0);
  EXPECT_EQ(Listing(home),
            (std::set<std::string>{"FETCH.INI", "FETCH.LOG", "OTHER.DAT", "OTHER.INI",
                                   "TALVORN.CFG"}));
}

// The hand-over: the night right after the fetch files everything it
// fetched; nothing waits for the articles to settle.
TEST_F(FetchE2eTest, TalvornRightAfterTheFetchFilesEverything) {
  std::vector<ScenarioArticle> articles = Numbered(1, 2);
  for (ScenarioArticle& article : articles) {
    std::string n = std::to_string(article.number);
    article.extra = ", \"text\": \"Subject: FAQ " + n + "\\nMessage-ID: " + article.message_id +
                    "\\nArchive-name: news/part" + n + "\\n\\nBody " + n + "\\n\"";
  }
  Scenario(OneGroup(articles));
  Config({kGroup});
  WriteBytes(home + "TALVORN.CFG", "FAQPATH = \"" + spool + "\";\r\nTMPPATH = \"" + root + "tmp" +
                                       "\";\r\nOUTPATH = \"" + root + "out" +
                                       "\";\r\nLASTCHECK = 0;\r\nLOGLEVEL = 3;\r\n");
  WriteBytes(home + "EXTRACT.LST", "NEWS news/ News\r\n");
  ASSERT_EQ(Fetch().exit_code, 0);
  ProgramRun night = RunBuiltProgram(BuiltProgram("talvorn"), {"-NoClean"}, root,
                                     {"TALVORN=" + home});
  EXPECT_EQ(night.exit_code, 0) << night.output << night.errors;
  EXPECT_EQ(ReadBytes(root + "tmp/NEWS/PART2.FAQ"), "Body 2\r\n");
  EXPECT_EQ(night.errors.find("Holding back"), std::string::npos) << night.errors;
}

}  // namespace
