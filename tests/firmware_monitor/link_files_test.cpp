// The chat script and pppd options that 3g-action writes: what chat sends
// the modem, what pppd is told, and that nothing from the store can change
// either.
#include <gtest/gtest.h>

#include <string>

#include "case_names.h"
#include "link_files.h"

namespace {

// The one valid flag is held against both apn_is_valid and chat_script, so a row fails if the
// check and the script writer disagree.
struct ApnCase {
  std::string name;
  std::string apn;
  bool valid;
};
void PrintTo(const ApnCase &c, std::ostream *os) { *os << c.name; }

class ApnCheck : public ::testing::TestWithParam<ApnCase> {};

TEST_P(ApnCheck, OnlyPlainNamesGoIntoTheDial) {
  const ApnCase &c = GetParam();
  EXPECT_EQ(datalink::apn_is_valid(c.apn), c.valid);
  char script[1024];
  // The buffer starts uninitialised: for a refused APN the comparison with "" holds because
  // chat_script itself writes the terminator before returning 0.
  const size_t n = datalink::chat_script(c.apn, script, sizeof script);
  EXPECT_EQ(n != 0, c.valid);
  if (!c.valid) {
    EXPECT_STREQ(script, "");
  }
}

// The rows of 100 and 101 letters pin the length limit from both sides. The APN lands inside two
// layers of quoting, 'AT+CGDCONT=1,"IP","..."', so the double_quote row would end the command with
// "x","IP","y": three parameters where one belongs.
INSTANTIATE_TEST_SUITE_P(
    Names, ApnCheck,
    ::testing::Values(ApnCase{"vodafone_es", "ac.vodafone.es", true},
                      ApnCase{"telekom_de", "internet.telekom", true},
                      ApnCase{"dash_underscore",
                              "web-gprs_1.mnc002.mcc214.gprs", true},
                      ApnCase{"longest", std::string(100, 'a'), true},
                      ApnCase{"too_long", std::string(101, 'a'), false},
                      // A quote would end the APN and add another parameter.
                      ApnCase{"double_quote", "x\",\"IP\",\"y", false},
                      // A quote would end chat's send string.
                      ApnCase{"single_quote", "x' OK 'ATH", false},
                      ApnCase{"space", "my apn", false},
                      ApnCase{"backslash", "web\\d", false},
                      ApnCase{"caret", "web^C", false},
                      ApnCase{"line_break", "web\nOK ATH", false},
                      ApnCase{"at_sign", "@/etc/shadow", false},
                      ApnCase{"dollar", "$HOME", false}),
    l3gtest::CaseName());

// The whole text is compared because order carries meaning to chat: '' sends the context command
// at once, OK holds back the dial until the modem has accepted it, and the later TIMEOUT 60 covers
// the wait for CONNECT. The \c keeps chat from sending a carriage return into the link that has
// just come up.
TEST(ChatScript, DefinesTheContextThenDialsAndWaitsForConnect) {
  char script[1024];
  const size_t n =
      datalink::chat_script("internet.telekom", script, sizeof script);
  EXPECT_EQ(n, std::string(script).size());
  EXPECT_EQ(std::string(script),
            "# 3G data link: define the PDP context and dial (3g-action)\n"
            "ABORT 'BUSY'\n"
            "ABORT 'NO CARRIER'\n"
            "ABORT 'NO DIALTONE'\n"
            "ABORT 'NO ANSWER'\n"
            "ABORT 'ERROR'\n"
            "TIMEOUT 20\n"
            "'' 'AT+CGDCONT=1,\"IP\",\"internet.telekom\"'\n"
            "OK 'ATD*99#'\n"
            "TIMEOUT 60\n"
            "CONNECT \\c\n");
}

// An empty APN is no error here: the context command is dropped, but a bare AT still brings the OK
// that the dial line waits for.
TEST(ChatScript, WithoutApnTheModemsStoredContextIsDialled) {
  char script[1024];
  ASSERT_NE(datalink::chat_script("", script, sizeof script), 0u);
  const std::string s = script;
  EXPECT_EQ(s.find("CGDCONT"), std::string::npos);
  EXPECT_NE(s.find("'' 'AT'\nOK 'ATD*99#'\n"), std::string::npos);
}

// A script cut short would lack its dial line, so nothing is given instead. The leading remark
// takes 60 characters with its newline and ABORT 'BUSY' another 13, so 64 bytes run out in the
// second line whatever the APN.
TEST(ChatScript, TooSmallABufferGivesNothing) {
  char script[64];
  EXPECT_EQ(datalink::chat_script("internet", script, sizeof script), 0u);
}

// A setup that is accepted as it stands, for tests to spoil one field at a time. The values are
// positional and mostly strings, so a reordered PppSetup could still compile with paths swapped.
// The last two are the echo interval and the echo failure count.
datalink::PppSetup setup(const char *user, const char *password) {
  return datalink::PppSetup{"/tmp/r/dev/modem",
                            "/opt/fw/sbin/3g-action",
                            "/tmp/r/usr/sbin/chat",
                            "/tmp/r/var/run/3g-action.chat",
                            "/tmp/r/var/run/3g-action.dial",
                            "/tmp/r",
                            "",
                            user,
                            password,
                            10,
                            3};
}

// The connect command holds spaces, so it stands in double quotes to reach pppd as one word. With
// a root set and the store empty, there is a LIB3G_ROOT line and no VARSTORE_DIR line.
TEST(PppOptions, PortChatAndCredentialsOneOptionALine) {
  char text[1024];
  const size_t n =
      datalink::ppp_options(setup("web", "web"), text, sizeof text);
  EXPECT_EQ(n, std::string(text).size());
  EXPECT_EQ(std::string(text),
            "# pppd options of the 3G data link (3g-action); mode 0600\n"
            "/tmp/r/dev/modem\n"
            "115200\n"
            "connect \"/opt/fw/sbin/3g-action dial /tmp/r/usr/sbin/chat "
            "/tmp/r/var/run/3g-action.chat /tmp/r/var/run/3g-action.dial\"\n"
            "nodetach\n"
            "modem\n"
            "crtscts\n"
            "noauth\n"
            "defaultroute\n"
            "usepeerdns\n"
            "noipdefault\n"
            "novj\n"
            "lcp-echo-interval 10\n"
            "lcp-echo-failure 3\n"
            "ipparam 3g-action\n"
            "ip-up-script /opt/fw/sbin/3g-action\n"
            "ip-down-script /opt/fw/sbin/3g-action\n"
            "set LIB3G_ROOT=/tmp/r\n"
            "user web\n"
            "password web\n");
}

TEST(PppOptions, EveryOtherCharacterOfTheCredentialsIsQuoted) {
  char text[1024];
  ASSERT_NE(datalink::ppp_options(setup("me@isp.net", "a b\"c\\d#e'f"), text,
                                  sizeof text),
            0u);
  const std::string s = text;
  // One word each for pppd's parser: no space, quote or '#' ends it early.
  EXPECT_NE(s.find("\nuser me\\@isp\\.net\n"), std::string::npos) << s;
  EXPECT_NE(s.find("\npassword a\\ b\\\"c\\\\d\\#e\\'f\n"), std::string::npos)
      << s;
}

TEST(PppOptions, EmptyCredentialsAreLeftOut) {
  char text[1024];
  ASSERT_NE(datalink::ppp_options(setup("", ""), text, sizeof text), 0u);
  const std::string s = text;
  // This searches the whole text, not just the option names, so it relies on no path in setup()
  // containing "user"; /usr/sbin does not.
  EXPECT_EQ(s.find("user"), std::string::npos);
  EXPECT_EQ(s.find("password"), std::string::npos);
}

// Control characters are turned down, not escaped: the tab in a user name is refused, though the
// space in the password above was accepted.
TEST(PppOptions, ALineBreakOrControlCharacterIsRefused) {
  char text[1024];
  // A line break would start an option of the store's choosing.
  EXPECT_EQ(datalink::ppp_options(setup("web", "x\nconnect /bin/evil"), text,
                                  sizeof text),
            0u);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(datalink::ppp_options(setup("w\teb", ""), text, sizeof text), 0u);
  EXPECT_FALSE(datalink::secret_is_valid(std::string(128, 'p')));
  EXPECT_TRUE(datalink::secret_is_valid(std::string(127, 'p')));
}

TEST(PppOptions, APathThatIsNotPlainIsRefused) {
  char text[1024];
  datalink::PppSetup s = setup("", "");
  // Paths are refused where credentials would be escaped. This one goes inside the quoted connect
  // command, and its own quote would close that after the x.
  s.script = "/tmp/r/var/run/x\" y";
  EXPECT_EQ(datalink::ppp_options(s, text, sizeof text), 0u);
  // Nor a program, a root or a store that would change the connect command
  // or add an option.
  s = setup("", "");
  s.program = "/opt/fw/3g-action; reboot";
  EXPECT_EQ(datalink::ppp_options(s, text, sizeof text), 0u);
  s = setup("", "");
  s.store = "/var/store\nconnect /bin/evil";
  EXPECT_EQ(datalink::ppp_options(s, text, sizeof text), 0u);
  s = setup("", "");
  s.root = "relative";
  EXPECT_EQ(datalink::ppp_options(s, text, sizeof text), 0u);
}

// The reverse of setup(): no root but a store. The echo values differ from 10 and 3, so constants
// in the writer would be caught.
TEST(PppOptions, TheScriptsEnvironmentAndTheEchoSettings) {
  char text[1024];
  datalink::PppSetup s = setup("", "");
  s.root = "";
  s.store = "/tmp/r/var/varstore";
  s.echo_interval = 30;
  s.echo_failure = 4;
  ASSERT_NE(datalink::ppp_options(s, text, sizeof text), 0u);
  const std::string t = text;
  EXPECT_EQ(t.find("LIB3G_ROOT"), std::string::npos) << t;
  EXPECT_NE(t.find("\nset VARSTORE_DIR=/tmp/r/var/varstore\n"),
            std::string::npos);
  EXPECT_NE(t.find("\nlcp-echo-interval 30\nlcp-echo-failure 4\n"),
            std::string::npos);
  // The same setup was accepted just above, so the refusal can be put down to the zero.
  s.echo_failure = 0;
  EXPECT_EQ(datalink::ppp_options(s, text, sizeof text), 0u);
}

}  // namespace

namespace {

// chat -V's account of real dials ("\n" for each "\r"), with the rest of
// the modem's line that 3g-action reads after chat stopped at "ERROR".
TEST(LastWords, TheModemsReasonForTheDialsEnd) {
  struct Case {
    const char *report;
    const char *words;
  };
  // The last message wins: +CME ERROR: 30 followed by 11 gives 11, and BUSY yields to a later NO
  // ANSWER. An OK after the error does not replace it. The code is cut to four digits, and a
  // report without a message gives an empty string.
  const Case cases[] = {
      {"\n\nOK\n\n\n\n+CME ERROR: 30\r\n", "+CME ERROR: 30"},
      {"\n\nOK\n\n\n\n+CME ERROR: 33\r\nOK\r\n", "+CME ERROR: 33"},
      {"\n\nOK\n\n+CME ERROR: 30\r\n\n\n+CME ERROR: 11\r\n", "+CME ERROR: 11"},
      {"\n\nOK\n\n+CME ERROR: 123456\r\n", "+CME ERROR: 1234"},
      {"\n\nOK\n\nERROR\r\n", "ERROR"},
      {"\n\nOK\n\nNO CARRIER", "NO CARRIER"},
      {"BUSY\n\nOK\n\nNO ANSWER", "NO ANSWER"},
      {"\n\nOK\n\n", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    char words[48];
    datalink::last_words(c.report, words, sizeof words);
    EXPECT_STREQ(words, c.words) << c.report;
  }
  // A small buffer is never overrun.
  char small[6];
  // Six bytes hold five characters and the NUL, so the text is cut after its first space.
  datalink::last_words("+CME ERROR: 30", small, sizeof small);
  EXPECT_STREQ(small, "+CME ");
}

}  // namespace
