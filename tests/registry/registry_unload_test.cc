// Removing resource files: by key, whichever file supplied the value.
#include "registry_fixture.h"

namespace {

// Removing a file reads it again and erases the keys it defines now, whichever file supplied their
// values, then drops its path from the list. Each test builds a table with adds, removes something
// and compares what is left of the entries and the list. A text file that cannot be opened changes
// nothing, while an XML walk that fails part way keeps what it has erased so far.
TEST_F(RegistryTest, RemovingAFileErasesKeysAnotherFileSupplied) {
  const std::string a = dir_.write("a.properties", "K=from a\nonlyA=1\n");
  const std::string b = dir_.write("b.properties", "K=from b\nonlyB=2\n");
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(a));
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(b));
  ASSERT_EQ("from a", *oSkaGetResString("K"));

  EXPECT_EQ(1, oSkaRemoveResFileWithAbsolute(b));
  // The stored value came from a, and b's was dropped when b was added, yet removing b leaves K
  // with no value at all. File a stays listed although one of its keys is gone.
  EXPECT_EQ(nullptr, oSkaGetResString("K"));
  EXPECT_EQ((Entries{{"onlyA", "1"}}), oSkaResMgrTestPeer::Entries());
  EXPECT_EQ(Files{a}, oSkaResMgrTestPeer::Files());

  // Adding a again is what brings K back; removing b does not restore it from a.
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(a));
  EXPECT_EQ("from a", *oSkaGetResString("K"));
}

TEST_F(RegistryTest, FileAddedTwiceIsGoneAfterOneRemoval) {
  const std::string text = dir_.write("twice.properties", "t=1\n");
  const std::string xml =
      dir_.write("twice.xml", "<res><g><param name=\"x\" value=\"1\"/></g></res>");
  const std::string other = dir_.write("other.properties", "o=1\n");
  // The two repeated files are interleaved with another one, so their copies in the list are not
  // neighbours.
  for (const std::string& path : {text, other, xml, text, xml}) {
    ASSERT_EQ(1, oSkaAddResFileWithAbsolute(path)) << path;
  }

  // One removal takes both copies of the path off the list, so adds and removals are not counted
  // against each other.
  EXPECT_EQ(1, oSkaRemoveResFileWithAbsolute(text));
  EXPECT_EQ(1, oSkaRemoveResFileWithAbsolute(xml));
  EXPECT_EQ((Entries{{"o", "1"}}), oSkaResMgrTestPeer::Entries());
  EXPECT_EQ(Files{other}, oSkaResMgrTestPeer::Files());
  EXPECT_TRUE(Diagnostics().empty());
}

TEST_F(RegistryTest, RemovalReadsTheFileAsItIsNow) {
  const std::string path = dir_.write("changing.properties", "old=1\nkept=2\n");
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(path));
  dir_.write("changing.properties", "kept=changed\nnew=3\n");

  EXPECT_EQ(1, oSkaRemoveResFileWithAbsolute(path));
  // The file no longer names "old", so that entry outlives the removal, while "kept" goes although
  // its value in the file has changed. The key "new" was not in the table and is passed over.
  EXPECT_EQ((Entries{{"old", "1"}}), oSkaResMgrTestPeer::Entries());

  // A file that was never added still erases what it defines.
  const std::string never = dir_.write("never.properties", "old=x\nabsent=y\n");
  // Removal does not need the path to be listed: it returns 1, erases "old" whatever its value,
  // and ignores "absent".
  EXPECT_EQ(1, oSkaRemoveResFileWithAbsolute(never));
  EXPECT_TRUE(oSkaResMgrTestPeer::Entries().empty());
  EXPECT_TRUE(oSkaResMgrTestPeer::Files().empty());
}

TEST_F(RegistryTest, RemovingAMissingTextFileChangesNothing) {
  const std::string path = dir_.write("here.properties", "k=v\n");
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(path));
  const std::string missing = dir_.file("missing.properties");

  // Without the file there are no keys to erase, so the result is 0 with one diagnostic.
  EXPECT_EQ(0, oSkaRemoveResFileWithAbsolute(missing));
  EXPECT_EQ(std::vector<std::string>{"Open the res file " + missing + " fail !\n"}, Diagnostics());
  EXPECT_EQ((Entries{{"k", "v"}}), oSkaResMgrTestPeer::Entries());
  EXPECT_EQ(Files{path}, oSkaResMgrTestPeer::Files());
}

TEST_F(RegistryTest, RemoveResFileReadsTheFileOfTheCurrentLanguage) {
  WriteLocale("lang.properties", "greeting=hello\nshared=en\n");
  WriteLocale("lang.properties", "shared=fr\nother=x\n", "fr_FR");
  ASSERT_EQ(1, oSkaAddResFile("lang.properties"));

  // From here the same name leads to the fr_FR file. Its keys are "shared" and "other", so the
  // English value of "shared" is erased and "greeting", which only the English file defines,
  // stays.
  testutil::ScopedEnv french("OSKA_LANGUAGE", "fr_FR");
  EXPECT_EQ(1, oSkaRemoveResFile("lang.properties"));
  EXPECT_EQ((Entries{{"greeting", "hello"}}), oSkaResMgrTestPeer::Entries());
  // Only the French path was unlisted: the English one stays.
  EXPECT_EQ(Files{dir_.path() + "/etc/conf/locale/en_US/lang.properties"},
            oSkaResMgrTestPeer::Files());
}

TEST_F(RegistryTest, XmlRemovalErasesEveryKeyOfTheTreeWhateverItsValue) {
  // A text line may spell out a key in the form the XML walk builds. Added first, it keeps its
  // value, and the XML file's "2" for the same key is dropped.
  const std::string text = dir_.write("first.properties", "/res/g/b=from text\n");
  const std::string xml = dir_.write("tree.xml",
                                     "<res><param name=\"a\" value=\"1\"/>"
                                     "<g name=\"g\"><param name=\"b\" value=\"2\"/></g></res>");
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(text));
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(xml));
  ASSERT_EQ("from text", *oSkaGetResString("/res/g/b"));

  EXPECT_EQ(1, oSkaRemoveResFileWithAbsolute(xml));
  EXPECT_TRUE(oSkaResMgrTestPeer::Entries().empty());
  EXPECT_EQ(Files{text}, oSkaResMgrTestPeer::Files());
  EXPECT_TRUE(Diagnostics().empty());
}

TEST_F(RegistryTest, XmlRemovalFailingInANestedGroupKeepsWhatItErased) {
  // Supplies the three keys that the broken file would erase. The walk erases /res/a and /res/g/b,
  // fails at "x/y" and does not reach the group "after", so /res/after/e is left.
  const std::string good = dir_.write("good.properties", "/res/a=1\n/res/g/b=2\n/res/after/e=5\n");
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(good));
  const std::string bad = dir_.write("bad.xml",
                                     "<res><param name=\"a\" value=\"1\"/>"
                                     "<g name=\"g\"><param name=\"b\" value=\"2\"/>"
                                     "<x name=\"x/y\"/></g>"
                                     "<after><param name=\"e\" value=\"5\"/></after></res>");

  EXPECT_EQ(0, oSkaRemoveResFileWithAbsolute(bad));
  // The same four lines as when such a tree fails while being added: one for the group that cannot
  // be read, then one for each level on the way up.
  EXPECT_EQ((std::vector<std::string>{
                "Failed to getAllSysParam! The path is :res/g/x/y\n",
                "Failed to recursionFindSubGroup! The path is :res/g/x/y\n",
                "Failed to recursionFindSubGroup! The path is :res/g\n",
                "Failed to recursionFindSubGroup! The path is :res\n",
            }),
            Diagnostics());
  EXPECT_EQ((Entries{{"/res/after/e", "5"}}), oSkaResMgrTestPeer::Entries());
  // The broken file was never added, so the list holds only the good one before and after.
  EXPECT_EQ(Files{good}, oSkaResMgrTestPeer::Files());
}

TEST_F(RegistryTest, RemoveAllResFileEmptiesTheRegistryAndKeepsItUsable) {
  EXPECT_EQ(1, oSkaResMgr::Instance()->RemoveAllResFile()) << "on an empty registry";

  const std::string path = dir_.write("all.properties", "k=v\n");
  const std::string xml = dir_.write("all.xml", "<res><param name=\"a\" value=\"1\"/></res>");
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(path));
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(xml));
  // Kept to show below that clearing empties the instance but does not replace it, so pointers to
  // it stay valid.
  oSkaResMgr* before = oSkaResMgr::Instance();

  EXPECT_EQ(1, oSkaRemoveAllResFile());
  std::string fallback;
  EXPECT_EQ(nullptr, oSkaGetResString("k"));
  // With a fallback, a missing key returns the address of the caller's own string, so the test
  // compares addresses and not texts. The result lives only as long as that string.
  EXPECT_EQ(&fallback, oSkaGetResString("/res/a", fallback));
  EXPECT_TRUE(oSkaResMgrTestPeer::Entries().empty());
  EXPECT_TRUE(oSkaResMgrTestPeer::Files().empty());
  EXPECT_EQ(before, oSkaResMgr::Instance()) << "the registry itself is not freed";

  // Adding after the clear must store the entry afresh, with nothing left over from the first add.
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(xml));
  EXPECT_EQ("1", *oSkaGetResString("/res/a"));
}

}  // namespace
