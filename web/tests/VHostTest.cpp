// The web server's settings, virtual hosts and resources, and the HTTP
// library's text functions they stand on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/http/HttpText.h"
#include "web/PWApp.h"
#include "web/VHost.h"

namespace v_host_test {

namespace {

// One callback from PW_ReadSettings, in the order the callbacks came, so servers[0] is the first
// server announced.
struct Started {
  int32 port;
  int32 maxcon;
  std::unique_ptr<VHostsList> hosts;
};

// The stream reads the string's own bytes, so text must live until fclose. The mode "r" keeps the
// const_cast harmless, as nothing is written through it.
std::vector<Started> Read(const std::string& text) {
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  std::vector<Started> servers;
  PW_ReadSettings(file, [&](int32 port, VHostsList* hosts, int32 maxcon) {
    // The list arrives as a raw pointer and is owned here from this moment; it is freed with the
    // returned vector.
    servers.push_back({port, maxcon, std::unique_ptr<VHostsList>(hosts)});
  });
  std::fclose(file);
  return servers;
}

}  // namespace

TEST(HttpTextTest, PatternsMatchWholePathsWithStarsAcrossFolders) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  } const cases[] = {
      {"*.cgi", "a/b/run.cgi", true},
      {"*.cgi", "run.cgi.txt", false},
      {"cgi-bin/*/*", "cgi-bin/x/y", true},
      {"cgi-bin/*/*", "cgi-bin/x", false},
      {"*index.html", "index.html", true},
      {"*index.html", "docs/index.html", true},
      {"*", "", true},
      {"tn/*", "tn/", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*a*b*c", "xxaxxbxxbxc", true},
      {"*a*b*c", "xxaxxbxxbx", false},
  };
  for (auto const& c : cases)
    EXPECT_EQ(match_pattern(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
}

TEST(HttpTextTest, UnescapingRefusesMalformedEscapesNulAndOverflow) {
  char out[16];
  // The result is the decoded length without the terminator: a, space, b and two dots make 5. Hex
  // digits count in either case.
  EXPECT_EQ(uri_unescape_str(out, "a%20b%2e%2E", sizeof out), 5);
  EXPECT_STREQ(out, "a b..");
  EXPECT_EQ(uri_unescape_str(out, "bad%2", sizeof out), -1);
  EXPECT_EQ(uri_unescape_str(out, "bad%zz", sizeof out), -1);
  // A decoded NUL would end the C string early and hide "byte" from later readers, so the whole
  // input is refused.
  EXPECT_EQ(uri_unescape_str(out, "nul%00byte", sizeof out), -1);
  // Sixteen characters need a seventeenth byte for the terminator, one more than out has.
  EXPECT_EQ(uri_unescape_str(out, "0123456789abcdef", sizeof out), -1);
  // In place, as the request pipeline decodes.
  char path[] = "x%2fy";
  // Decoding over the source works because an escape shrinks from three bytes to one, so writing
  // never overtakes reading.
  EXPECT_EQ(uri_unescape_str(path, path, sizeof path), 3);
  EXPECT_STREQ(path, "x/y");
}

TEST(HttpTextTest, FieldsTakeQuotedValuesAndStopAtABadName) {
  char name[32], value[64];
  // The returned pointer is where the next call goes on. Quotes let a value hold spaces and
  // semicolons, and are not part of it.
  const char* p = get_next_field(" port=80 host=\"a b;c\"", name, sizeof name, value, sizeof value);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(name, "port");
  EXPECT_STREQ(value, "80");
  p = get_next_field(p, name, sizeof name, value, sizeof value);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(name, "host");
  EXPECT_STREQ(value, "a b;c");
  // The end of the text gives nullptr just as a bad name does, so a caller can't tell the two
  // apart by the result.
  EXPECT_EQ(get_next_field(p, name, sizeof name, value, sizeof value), nullptr);
  EXPECT_EQ(get_next_field("na!me=1", name, sizeof name, value, sizeof value), nullptr);
  // The name has 32 characters and would need 33 bytes with its terminator; it is refused, not
  // cut.
  EXPECT_EQ(
      get_next_field("abcdefghijabcdefghijabcdefghij12=1", name, sizeof name, value, sizeof value),
      nullptr);
}

TEST(VHostTest, ResourcesMatchInLineOrderByRealFlag) {
  VHost host;
  auto* first = new VResource;
  first->AddPattern("*.txt");
  first->SetMimeType("text/first");
  first->SetReal(true);
  auto* second = new VResource;
  second->AddPattern("docs/*");
  second->SetMimeType("text/second");
  second->SetReal(true);
  auto* typeOnly = new VResource;
  typeOnly->SetMimeType("text/never");
  auto* virt = new VResource;
  virt->AddPattern("*");
  virt->SetMimeType("application/x-vnd.PWV.404");
  // Added first and not marked real, this one would win the non-real lookup below if a resource
  // without patterns matched everything.
  host.AddVRes(typeOnly);
  host.AddVRes(first);
  host.AddVRes(second);
  host.AddVRes(virt);
  VResource* found = nullptr;
  EXPECT_STREQ(host.MatchVRes("docs/a.txt", true, &found), "text/first");
  EXPECT_EQ(found, first);
  EXPECT_STREQ(host.MatchVRes("docs/a.png", true), "text/second");
  EXPECT_STREQ(host.MatchVRes("docs/a.png", false), "application/x-vnd.PWV.404");
  // The catch-all "*" fits the name but isn't real, so a lookup for real resources passes over it.
  EXPECT_EQ(host.MatchVRes("x.png", true), nullptr);
  // Types are cut to 239 characters.
  VResource longType;
  longType.SetMimeType(std::string(300, 'x').c_str());
  EXPECT_EQ(std::string(longType.MimeType()).size(), 239u);
}

TEST(VHostTest, HostsAreFoundWithoutRegardToCase) {
  VHostsList hosts;
  auto* h = new VHost;
  h->SetHost(kDEFAULT_HOST);
  h->SetWebroot("/boot/home/public_html/");
  hosts.AddVHost(h);
  hosts.AddVHost(new VHost);  // no name: found as ""
  EXPECT_EQ(hosts.FindVHost("DEFAULT-HOST"), h);
  EXPECT_STREQ(hosts.FindWebroot("default-host"), "/boot/home/public_html/");
  // An unknown name gives nullptr; the lookup itself does not fall back to the default host.
  EXPECT_EQ(hosts.FindWebroot("other"), nullptr);
  EXPECT_EQ(hosts.FindVHost(""), hosts.VHostAt(1));
  EXPECT_STREQ(h->Realms()->DefaultRealmName(), "Glenmarsh");
}

TEST(PellowSettingsTest, EachServerLineStartsAListenerWithTheHostsAfterIt) {
  auto servers = Read(
      "# comment\n"
      "VRes: pattern=\"*\" type=\"x/early\";\n"
      "\tHost: host=\"first\" webroot=\"/boot/a\";\n"
      "Server: port=8081 maxcon=4;\n"
      "\tHost: host=\"second\" webroot=\"/boot/b\";\n"
      "\t\tVRes: pattern=\"*.a\" pattern=\"*.b\" type=\"x/ab\" real=TRUE colour=\"red; or blue\";\n"
      "\t\tVRes: pattern=\"*.c\" type=\"x/c\" real=yes;\n"
      "\t\tRealm: name=\"R\" pattern=\"secret/*\" user=\"u\" passwd=\"p\";\n"
      "\t\tUnknown: a=1;\n"
      "no colon here\n"
      "SERVER: port=9090 bogus=1;\n"
      "\thost: HOST=\"third\" webroot=\"/boot/c\";\n");
  // ASSERT leaves the test on failure, which keeps the indexing below within the vector.
  ASSERT_EQ(servers.size(), 2u);
  // The host before the first Server line belongs to the first server; the
  // VRes before any Host line is dropped.
  EXPECT_EQ(servers[0].port, 8081);
  EXPECT_EQ(servers[0].maxcon, 4);
  ASSERT_EQ(servers[0].hosts->CountVHosts(), 2);
  EXPECT_STREQ(servers[0].hosts->VHostAt(0)->GetHost(), "first");
  EXPECT_EQ(servers[0].hosts->VHostAt(0)->CountVRes(), 0);
  VHost* second = servers[0].hosts->VHostAt(1);
  // The Realm and Unknown lines between the hosts add no resource.
  ASSERT_EQ(second->CountVRes(), 2);
  EXPECT_TRUE(second->VResAt(0)->IsReal());
  // TRUE was accepted in capitals, but "yes" leaves the flag false.
  EXPECT_FALSE(second->VResAt(1)->IsReal());
  // A field the resource doesn't know is kept among its extras, semicolon included.
  EXPECT_STREQ(second->VResAt(0)->Extras()->FindField("colour"), "red; or blue");
  EXPECT_STREQ(second->MatchVRes("x.b", true), "x/ab");
  ASSERT_EQ(second->Realms()->CountRealms(), 1);
  HTTPRealm* realm = second->Realms()->RealmAt(0);
  EXPECT_TRUE(realm->Matches("secret/x"));
  // Only the hash is kept.
  EXPECT_STRNE(realm->PasswordHash(), "p");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. In
  // crypt(3) hashes, $6$ marks SHA-512.
  EXPECT_EQ(std::string(realm->PasswordHash()).rfind("$6$", 0), 0u);
  EXPECT_EQ(servers[1].port, 9090);
  // The second Server line gives no maxcon, so the default applies; 4 is not carried over from the
  // first.
  EXPECT_EQ(servers[1].maxcon, 32);
  ASSERT_EQ(servers[1].hosts->CountVHosts(), 1);
  EXPECT_STREQ(servers[1].hosts->VHostAt(0)->GetWebroot(), "/boot/c");
}

// Without any Server line the callback still runs once, with the defaults and a list that is
// empty, not null.
TEST(PellowSettingsTest, AnEmptyFileStartsOneServerOnPort80WithoutHosts) {
  auto servers = Read("");
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].port, 80);
  EXPECT_EQ(servers[0].maxcon, 32);
  EXPECT_EQ(servers[0].hosts->CountVHosts(), 0);
}

TEST(PellowSettingsTest, TheDefaultTextServesDefaultHostWithItsSevenResources) {
  auto servers = Read(kPW_DEFAULT_SETTINGS);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].port, 80);
  ASSERT_EQ(servers[0].hosts->CountVHosts(), 1);
  VHost* host = servers[0].hosts->VHostAt(0);
  EXPECT_STREQ(host->GetHost(), "Default-Host");
  EXPECT_STREQ(host->GetWebroot(), "/boot/home/public_html/");
  EXPECT_EQ(host->CountVRes(), 7);
  EXPECT_EQ(host->Realms()->CountRealms(), 0);
  EXPECT_STREQ(host->MatchVRes("a/page.shtml", true), "text/x-server-parsed-html");
  // The same non-real lookup gives the directory type for an index name and drops to the 404 type
  // for a name nothing else claims.
  EXPECT_STREQ(host->MatchVRes("index.html", false), "application/x-vnd.Be-directory");
  EXPECT_STREQ(host->MatchVRes("nothing", false), "application/x-vnd.PWV.404");
  // The examples stand commented, each as its line would stand.
  std::string const text = kPW_DEFAULT_SETTINGS;
  EXPECT_NE(text.find("# Examples:# Server: port=80;\n"), std::string::npos);
  EXPECT_NE(text.find("# \t\tRealm: name=\"RDA\" pattern=\"*\" user=\"Dunmoore\" "
                      "passwd=\"Mirv Sandol\";\n\n"),
            std::string::npos);
}

}  // namespace v_host_test
