// The fetcher's state file, and what start-up and expiry do to the spool.
#include "tools/fetch/fetch_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "spool/spool_writer.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"
#include "tools/fetch/fetch_config.h"
#include "tools/fetch/password_file.h"
#include "tools/fetch/spool_repair.h"

namespace {

class FetchStateTest : public PlatformTest {};

TEST_F(FetchStateTest, MarksAndHistoryReadBackAsWritten) {
  FetchState state;
  state.SetMark("main", "news.answers", 120);
  state.SetMark("backup", "news.answers", 7);
  EXPECT_TRUE(state.Remember("<a@b>"));
  EXPECT_FALSE(state.Remember("<a@b>"));
  EXPECT_TRUE(state.Remember("<A@b>"));  // octet for octet: another ID
  EXPECT_FALSE(state.Remember(""));
  EXPECT_FALSE(state.Remember("<a\n@b>"));
  state.SetSpoolHigh(44);
  ASSERT_EQ(WriteFetchState(host, dir / "FETCH.DAT", state), platform::kNoError);
  EXPECT_FALSE(PathExists(dir / "FETCH.DAT.new"));
  FetchState read;
  std::string problem;
  ASSERT_TRUE(ReadFetchState(host, dir / "FETCH.DAT", &read, &problem)) << problem;
  std::uint64_t mark = 0;
  ASSERT_TRUE(read.Mark("main", "news.answers", &mark));
  EXPECT_EQ(mark, 120u);
  EXPECT_FALSE(read.Mark("main", "comp.answers", &mark));
  EXPECT_TRUE(read.Knows("<a@b>"));
  EXPECT_TRUE(read.Knows("<A@b>"));
  EXPECT_FALSE(read.Knows("<a@B>"));
  EXPECT_EQ(read.SpoolHigh(), 44);
  EXPECT_EQ(read.Text(), state.Text());
}

// Enough IDs to grow the index many times over, with prefixes of one
// another, IDs that differ in one octet's case, and an empty one.
TEST(MessageIdHistoryTest, KeepsEveryIdOnceInTheOrderAdded) {
  MessageIdHistory history;
  auto id = [](int n) { return "<" + std::to_string(n) + (n % 2 ? "@x>" : "@X>"); };
  EXPECT_FALSE(history.Contains("<1@x>"));
  for (int n = 0; n < 40000; ++n) ASSERT_TRUE(history.Add(id(n))) << n;
  EXPECT_TRUE(history.Add(""));
  EXPECT_FALSE(history.Add(""));
  EXPECT_TRUE(history.Add("<1@x"));  // a prefix of "<1@x>"
  ASSERT_EQ(history.size(), 40002u);
  for (int n = 0; n < 40000; ++n) {
    ASSERT_FALSE(history.Add(id(n))) << n;
    ASSERT_EQ(history.At(static_cast<std::size_t>(n)), id(n));
    ASSERT_FALSE(history.Contains("<" + std::to_string(n) + (n % 2 ? "@X>" : "@x>"))) << n;
  }
  EXPECT_EQ(history.At(40000), "");
  EXPECT_EQ(history.At(40001), "<1@x");
  EXPECT_FALSE(history.Contains("<1@"));
  EXPECT_FALSE(history.Contains("<40000@X>"));
}

TEST_F(FetchStateTest, AMissingFileIsEmptyAndABrokenOneIsRefusedWithItsLine) {
  FetchState state;
  std::string problem;
  EXPECT_TRUE(ReadFetchState(host, dir / "FETCH.DAT", &state, &problem));
  EXPECT_EQ(state.HistorySize(), 0u);
  struct Case {
    const char* text;
    const char* problem;
  } cases[] = {
      {"something else\n", ":1: not a line of this file"},
      {"talvorn-fetch state 1\nmark a 12\n", ":2: not a line of this file"},
      {"talvorn-fetch state 1\nid <a@b>", ":2: cut off (no line end)"},
      {"", ":1: empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteBytes(dir / "FETCH.DAT", c.text);
    FetchState broken;
    EXPECT_FALSE(ReadFetchState(host, dir / "FETCH.DAT", &broken, &problem));
    EXPECT_EQ(problem, dir / "FETCH.DAT" + c.problem);
  }
}

// A failed write leaves a file that reads as the state before it: written
// afresh (the first write, or the first form of the file), the old bytes
// stay; appended, a record that may have reached the file in part is cut
// off by the next write.
TEST_F(FetchStateTest, AFailedWriteKeepsTheOldState) {
  using platform::testing::Operation;
  auto knows = [&](const char* id) {
    FetchState read;
    std::string problem;
    EXPECT_TRUE(ReadFetchState(host, dir / "FETCH.DAT", &read, &problem)) << problem;
    return read.Knows(id);
  };
  FetchState state;
  state.Remember("<old@id>");
  WriteBytes(dir / "FETCH.DAT", "talvorn-fetch state 1\nspool 0\nid <old@id>\n");
  std::string before = ReadBytes(dir / "FETCH.DAT");
  for (Operation operation : {Operation::kWrite, Operation::kRename}) {
    state.Remember("<new@id>");
    platform::testing::InjectFault(host, operation, 1, platform::kWriteFault);
    EXPECT_NE(WriteFetchState(host, dir / "FETCH.DAT", state), platform::kNoError);
    EXPECT_EQ(ReadBytes(dir / "FETCH.DAT"), before);
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"FETCH.DAT"}));
  }
  ASSERT_EQ(WriteFetchState(host, dir / "FETCH.DAT", state), platform::kNoError);
  EXPECT_TRUE(knows("<new@id>"));
  for (Operation operation : {Operation::kOpen, Operation::kWrite, Operation::kClose}) {
    SCOPED_TRACE(static_cast<int>(operation));
    std::string id = "<then-" + std::to_string(static_cast<int>(operation)) + "@id>";
    state.Remember(id);
    platform::testing::InjectFault(host, operation, 1, platform::kWriteFault);
    EXPECT_NE(WriteFetchState(host, dir / "FETCH.DAT", state), platform::kNoError);
    EXPECT_TRUE(knows("<new@id>"));
    ASSERT_EQ(WriteFetchState(host, dir / "FETCH.DAT", state), platform::kNoError);
    EXPECT_TRUE(knows(id.c_str()));
  }
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"FETCH.DAT"}));
}

// A batch appends a record; a crash can leave the last one cut anywhere or
// its bytes not yet written (zeros). It is dropped, the records before it
// hold, and the next write cuts it off and appends its own.
TEST_F(FetchStateTest, ATornLastRecordIsDroppedAndCutOffByTheNextWrite) {
  FetchState state;
  state.SetMark("main", "g", 10);
  state.Remember("<1@x>");
  state.SetSpoolHigh(1);
  ASSERT_EQ(WriteFetchState(host, dir / "FETCH.DAT", state), platform::kNoError);
  const std::string first = ReadBytes(dir / "FETCH.DAT");
  state.SetMark("main", "g", 20);
  state.Remember("<2@x>");
  state.SetSpoolHigh(2);
  ASSERT_EQ(WriteFetchState(host, dir / "FETCH.DAT", state), platform::kNoError);
  const std::string both = ReadBytes(dir / "FETCH.DAT");
  ASSERT_GT(both.size(), first.size());  // appended, not written afresh
  EXPECT_EQ(both.substr(0, first.size()), first);
  std::vector<std::string> torn;
  for (std::size_t cut = first.size(); cut < both.size(); ++cut)
    torn.push_back(both.substr(0, cut));
  torn.push_back(first + std::string(both.size() - first.size(), '\0'));
  std::string flipped = both;
  flipped[first.size() + 8] ^= 1;  // a byte of the record that was not written as it was
  torn.push_back(flipped);
  for (const std::string& text : torn) {
    SCOPED_TRACE(text.size());
    WriteBytes(dir / "FETCH.DAT", text);
    FetchState read;
    std::string problem;
    ASSERT_TRUE(ReadFetchState(host, dir / "FETCH.DAT", &read, &problem)) << problem;
    std::uint64_t mark = 0;
    ASSERT_TRUE(read.Mark("main", "g", &mark));
    EXPECT_EQ(mark, 10u);
    EXPECT_EQ(read.SpoolHigh(), 1);
    EXPECT_TRUE(read.Knows("<1@x>"));
    EXPECT_FALSE(read.Knows("<2@x>"));
    read.Remember("<3@x>");
    ASSERT_EQ(WriteFetchState(host, dir / "FETCH.DAT", read), platform::kNoError);
    FetchState again;
    ASSERT_TRUE(ReadFetchState(host, dir / "FETCH.DAT", &again, &problem)) << problem;
    EXPECT_TRUE(again.Knows("<3@x>"));
    EXPECT_FALSE(again.Knows("<2@x>"));
    EXPECT_EQ(again.HistorySize(), 2u);
  }
  // A file system may lose an earlier append and keep a later one: from
  // the record that fails its check on, nothing is taken.
  std::string middle = both + both.substr(first.size());
  middle[first.size() + 20] ^= 1;  // its mark 20 read as 30
  WriteBytes(dir / "FETCH.DAT", middle);
  FetchState read;
  std::string problem;
  ASSERT_TRUE(ReadFetchState(host, dir / "FETCH.DAT", &read, &problem)) << problem;
  std::uint64_t mark = 0;
  ASSERT_TRUE(read.Mark("main", "g", &mark));
  EXPECT_EQ(mark, 10u);
  EXPECT_FALSE(read.Knows("<2@x>"));
  ASSERT_EQ(WriteFetchState(host, dir / "FETCH.DAT", read), platform::kNoError);
  std::string cut = ReadBytes(dir / "FETCH.DAT");
  EXPECT_EQ(cut.substr(0, first.size()), first);
  EXPECT_EQ(cut.find("<2@x>"), std::string::npos);
}

// The file is read a piece at a time: lines and records that cross the
// pieces' bounds read back whole, and a cut at a bound drops only the
// record it falls in.
TEST_F(FetchStateTest, AStateOfManyPiecesReadsBackWhole) {
  FetchState state;
  state.SetMark("main", "g", 1);
  std::vector<std::size_t> ends;  // of each record
  for (int batch = 0; batch < 6; ++batch) {
    for (int n = 0; n < 4000; ++n) {
      state.Remember("<" + std::string(static_cast<std::size_t>(n % 37), 'x') + std::to_string(batch) +
                     "." + std::to_string(n) + "@y>");
    }
    ASSERT_EQ(WriteFetchState(host, dir / "FETCH.DAT", state), platform::kNoError);
    ends.push_back(ReadBytes(dir / "FETCH.DAT").size());
  }
  const std::string whole = ReadBytes(dir / "FETCH.DAT");
  ASSERT_GT(whole.size(), 4u * 65536u);
  FetchState read;
  std::string problem;
  ASSERT_TRUE(ReadFetchState(host, dir / "FETCH.DAT", &read, &problem)) << problem;
  EXPECT_EQ(read.Text(), state.Text());
  for (std::size_t cut : {std::size_t{65536}, std::size_t{2 * 65536 + 1}, ends[3] - 1}) {
    SCOPED_TRACE(cut);
    WriteBytes(dir / "FETCH.DAT", whole.substr(0, cut));
    FetchState part;
    ASSERT_TRUE(ReadFetchState(host, dir / "FETCH.DAT", &part, &problem)) << problem;
    std::size_t records = static_cast<std::size_t>(
        std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
    EXPECT_EQ(part.HistorySize(), records * 4000u);
  }
}

// Records repeat the marks; once they come to twice what one record of
// the whole state would be, the file is written afresh as one.
TEST_F(FetchStateTest, RecordsAreWrittenAfreshOnceTheyOutgrowTheState) {
  FetchState state;
  for (int group = 0; group < 100; ++group)
    state.SetMark("main", "group." + std::to_string(group), 1);
  ASSERT_EQ(WriteFetchState(host, dir / "FETCH.DAT", state), platform::kNoError);
  std::size_t largest = 0;
  for (int batch = 0; batch < 100; ++batch) {
    state.Remember("<" + std::to_string(batch) + "@x>");
    ASSERT_EQ(WriteFetchState(host, dir / "FETCH.DAT", state), platform::kNoError);
    largest = std::max(largest, ReadBytes(dir / "FETCH.DAT").size());
  }
  EXPECT_LT(largest, 2 * state.Text().size() + 65536 + 4096);
  EXPECT_LT(ReadBytes(dir / "FETCH.DAT").size(), largest);
  FetchState read;
  std::string problem;
  ASSERT_TRUE(ReadFetchState(host, dir / "FETCH.DAT", &read, &problem)) << problem;
  EXPECT_EQ(read.Text(), state.Text());
}

TEST_F(FetchStateTest, HeaderMessageIdIsTheHeadersOwn) {
  EXPECT_EQ(HeaderMessageId("Subject: x\nmessage-ID:   <a@b> \n\nMessage-ID: <body@id>\n"),
            "<a@b>");
  EXPECT_EQ(HeaderMessageId("Subject: x\r\nMessage-ID: <c@d>\r\n\r\n"), "<c@d>");
  EXPECT_EQ(HeaderMessageId("Subject: x\n\nMessage-ID: <body@id>\n"), "");
}

// Start-up after a crash: temporaries go, and what reached the spool after
// the history was written is taken into it.
TEST_F(FetchStateTest, RepairTakesInArticlesAboveTheHistory) {
  MakeDir(dir / "spool");
  WriteBytes(dir / "spool/1", "Message-ID: <one@x>\n\nbody\n");
  WriteBytes(dir / "spool/2", "Message-ID: <two@x>\n\nbody\n");
  WriteBytes(dir / "spool/3", "Message-ID: <three@x>\n\nbody\n");
  WriteBytes(dir / "spool/.incoming-9", "Message-ID: <partial@x>\n\nbo");
  FetchState state;
  state.Remember("<one@x>");
  state.SetSpoolHigh(1);
  spool::SpoolWriter writer(host, dir / "spool/");
  RepairResult repair = RepairSpool(host, writer, state);
  ASSERT_TRUE(repair.ok) << repair.problem;
  EXPECT_EQ(repair.temporaries_removed, 1);
  EXPECT_EQ(repair.articles_taken_in, 2);
  EXPECT_TRUE(state.Knows("<three@x>"));
  EXPECT_FALSE(state.Knows("<partial@x>"));
  EXPECT_EQ(state.SpoolHigh(), 3);
  EXPECT_FALSE(PathExists(dir / "spool/.incoming-9"));
}

// Only what talvorn has read (at or below LASTCHECK) and what is older
// than keep_days goes, and never the highest number.
TEST_F(FetchStateTest, ExpiryRemovesOnlyOldArticlesTalvornHasRead) {
  MakeDir(dir / "spool");
  for (int number = 1; number <= 5; ++number) {
    WriteBytes(dir / ("spool/" + std::to_string(number)), "x");
  }
  WriteBytes(dir / "spool/notes", "x");
  std::int64_t now = platform::CurrentFileTime().seconds;
  // 10 days later, keeping 7: all are old; talvorn read up to 3.
  ExpiryResult expiry = ExpireArticles(host, dir / "spool/", 7, 3, now + 10 * 86400);
  ASSERT_TRUE(expiry.ok) << expiry.problem;
  EXPECT_EQ(expiry.removed, 3);
  EXPECT_EQ(Listing(dir / "spool"), (std::set<std::string>{"4", "5", "notes"}));
  // All read, but only a day old: nothing goes; and the highest stays.
  EXPECT_EQ(ExpireArticles(host, dir / "spool/", 7, 5, now + 86400).removed, 0);
  EXPECT_EQ(ExpireArticles(host, dir / "spool/", 7, 5, now + 10 * 86400).removed, 1);
  EXPECT_EQ(Listing(dir / "spool"), (std::set<std::string>{"5", "notes"}));
}

}  // namespace

namespace {

class PasswordFileTest : public PlatformTest {};

// Read from a file its owner alone may read; a refusal names the file and
// never what it holds.
TEST_F(PasswordFileTest, OnlyAPrivateFileWithAPasswordIsRead) {
  struct Case {
    const char* name;
    const char* text;
    int mode;
    const char* refusal;  // empty: read
  } cases[] = {
      {"private", "s3cret\r\nsecond line\n", 0600, ""},
      {"group may read", "s3cret\n", 0640, "may be read by its group or others"},
      {"others may read", "s3cret\n", 0604, "may be read by its group or others"},
      {"empty first line", "\ns3cret\n", 0600, "holds no password on its first line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir / "news.pw", c.text);
    ASSERT_EQ(::chmod((dir / "news.pw").c_str(), static_cast<mode_t>(c.mode)), 0);
    std::string password, reason;
    bool read = ReadPasswordFile(host, dir / "news.pw", &password, &reason);
    EXPECT_EQ(read, std::string(c.refusal).empty());
    if (read) {
      EXPECT_EQ(password, "s3cret");
    } else {
      EXPECT_NE(reason.find(dir / "news.pw"), std::string::npos) << reason;
      EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
      EXPECT_EQ(reason.find("s3cret"), std::string::npos);
      EXPECT_EQ(password, "");
    }
  }
  std::string password, reason;
  EXPECT_FALSE(ReadPasswordFile(host, dir / "missing.pw", &password, &reason));
  EXPECT_NE(reason.find("cannot be read"), std::string::npos) << reason;
}

// A close that fails after a failed read does not put its reason in place
// of the read's: the sysop hears why the file could not be read.
TEST_F(FetchStateTest, AReadThatFailsIsNamedThoughTheCloseAfterItFailsToo) {
  WriteBytes(dir / "FETCH.DAT", "talvorn-fetch state 1\n");
  WriteBytes(dir / "fetch.cfg", "server main news.example.org\n");
  WriteBytes(dir / "news.pw", "s3cret\n");
  ASSERT_EQ(::chmod((dir / "news.pw").c_str(), 0600), 0);
  auto fail_read_then_close = [&] {
    platform::testing::InjectFault(host, platform::testing::Operation::kRead, 1,
                                   platform::kReadFault);
    platform::testing::InjectFault(host, platform::testing::Operation::kClose, 1,
                                   platform::kAccessDenied);
  };
  std::string problem;
  FetchState state;
  fail_read_then_close();
  EXPECT_FALSE(ReadFetchState(host, dir / "FETCH.DAT", &state, &problem));
  EXPECT_NE(problem.find(": cannot be read: Read fault"), std::string::npos) << problem;

  std::vector<std::string> problems;
  fail_read_then_close();
  ReadFetchConfig(host, dir / "fetch.cfg", &problems);
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems.front().find(": cannot be read: Read fault"), std::string::npos)
      << problems.front();

  std::string password, reason;
  fail_read_then_close();
  EXPECT_FALSE(ReadPasswordFile(host, dir / "news.pw", &password, &reason));
  EXPECT_NE(reason.find("cannot be read: Read fault"), std::string::npos) << reason;
}

}  // namespace
