// The version-resource tree on hand-made bytes: lookups, texts, and damage of every length field.
#include <gtest/gtest.h>

#include <functional>

#include "VerInfoErrors.h"
#include "VersionBlocks.h"
#include "VersionResource.h"

namespace kyrno::test {
namespace {

// The table key is in lower case while most lookups spell it 040904E4, so they also depend on case
// being ignored.
Block sample() {
    return versionResource(
        fixedInfoBytes({}), u"040904e4",
        {textBlock(u"CompanyName", u"Acme"), textBlock(u"ProductName", u"Kyrno")});
}

// The marker keeps a block that was not found apart from one whose text is empty.
std::u16string textAt(const VersionBlock& root, std::u16string_view path) {
    const VersionBlock* block = findSubBlock(root, path);
    return block ? textOf(*block) : u"(none)";
}

TEST(VersionResourceTest, FindsBlocksByPathWithoutRegardToCase) {
    const VersionBlock root = parseVersionResource(bytesOf(sample()));

    // A lone backslash names the root itself. The result points into the parsed tree, so the tree
    // must outlive it.
    EXPECT_EQ(findSubBlock(root, u"\\"), &root);
    EXPECT_EQ(textAt(root, u"\\StringFileInfo\\040904E4\\ProductName"), u"Kyrno");
    EXPECT_EQ(textAt(root, u"\\stringfileinfo\\040904e4\\PRODUCTNAME"), u"Kyrno");
    EXPECT_EQ(textAt(root, u"\\StringFileInfo\\040904E4\\Comments"), u"(none)");
    EXPECT_EQ(textAt(root, u"\\StringFileInfo\\040704B0\\ProductName"), u"(none)");
    EXPECT_EQ(textAt(root, u"\\StringFileInfo\\040904E4\\ProductName\\Deeper"), u"(none)");
    // Thirteen 32-bit words of fixed information make 52 bytes.
    EXPECT_EQ(root.value.size(), 52u);
}

TEST(VersionResourceTest, TextEndsAtItsFirstNul) {
    // The explicit count of 5 carries the inner NUL into the view; built from the literal alone,
    // it would stop after "ab".
    Block withNul = textBlock(u"ProductName", std::u16string_view(u"ab\0cd", 5));
    const VersionBlock root =
        parseVersionResource(bytesOf(versionResource(fixedInfoBytes({}), u"040904E4", {withNul})));

    EXPECT_EQ(textAt(root, u"\\StringFileInfo\\040904E4\\ProductName"), u"ab");
}

// Some resource compilers count a text's length in bytes, twice its length in UTF-16 units.
TEST(VersionResourceTest, TextLengthCountedInBytesStillEndsWithItsBlock) {
    Block company = textBlock(u"CompanyName", u"Acme");
    // "Acme" with its NUL is 5 units, or 10 bytes. A header saying 10 units claims 20 bytes, more
    // than the block has left, so the reader has to stop at the block's end and still find the
    // next string.
    company.valueLength = static_cast<std::uint16_t>(company.value.size());
    const VersionBlock root = parseVersionResource(bytesOf(versionResource(
        fixedInfoBytes({}), u"040904E4", {company, textBlock(u"ProductName", u"Kyrno")})));

    EXPECT_EQ(textAt(root, u"\\StringFileInfo\\040904E4\\CompanyName"), u"Acme");
    EXPECT_EQ(textAt(root, u"\\StringFileInfo\\040904E4\\ProductName"), u"Kyrno");
}

TEST(VersionResourceTest, BytesAfterTheRootAreIgnored) {
    std::vector<std::uint8_t> bytes = bytesOf(sample());
    // The root's own length marks where the resource ends, so these five bytes lie outside it and
    // must not be read as another block.
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x01});

    EXPECT_EQ(textAt(parseVersionResource(bytes), u"\\StringFileInfo\\040904E4\\CompanyName"),
              u"Acme");
}

struct DamageCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
};

// Damages the CompanyName string, reached through StringFileInfo and its table. The root is taken
// by value, so the change stays in the returned copy, and the parents' lengths are computed
// afterwards around the damaged block.
Block withFirstString(Block root, const std::function<void(Block&)>& damage) {
    damage(root.children[0].children[0].children[0]);
    return root;
}

// Every length a block states is checked against its parent; a damaged one is an error, never
// a read outside the bytes (each case's bytes sit in an allocation of their exact size).
TEST(VersionResourceTest, DamagedLengthsAreErrors) {
    const std::vector<DamageCase> cases = {
        {"nothing at all", [] { return std::vector<std::uint8_t>{}; }},
        {"header cut short",
         [] {
             return std::vector<std::uint8_t>{0x10, 0x00, 0x00};
         }},
        {"root longer than the bytes",
         [] {
             Block root = sample();
             // The inner bytesOf runs while the length is still unset and so gives the true size;
             // the header then claims four bytes more than exist.
             root.length = static_cast<std::uint16_t>(bytesOf(root).size() + 4);
             return bytesOf(root);
         }},
        {"root shorter than its header",
         [] {
             Block root = sample();
             // The header alone takes 6 bytes, so 5 cannot hold even that.
             root.length = 5;
             return bytesOf(root);
         }},
        {"key without its NUL inside the block",
         [] {
             Block root = sample();
             // Twelve bytes leave 6 after the header, room for only the first three units of the
             // key, "VS_", and no NUL.
             root.length = 12;
             return bytesOf(root);
         }},
        {"block of length zero",
         [] { return bytesOf(withFirstString(sample(), [](Block& block) { block.length = 0; })); }},
        {"block longer than its parent",
         [] {
             return bytesOf(withFirstString(sample(), [](Block& block) { block.length = 0x2000; }));
         }},
        {"binary value beyond its block",
         [] {
             Block root = sample();
             // The translation has 4 bytes. Unlike a text, whose overstated length is cut at its
             // block, a binary value that claims too much is an error.
             root.children[1].children[0].valueLength = 200;
             return bytesOf(root);
         }},
        {"fixed part beyond the root",
         [] {
             Block root = sample();
             root.valueLength = 0xFFFF;
             return bytesOf(root);
         }},
        {"nested deeper than a version resource",
         [] {
             // A string is the fourth level, counting the root as the first; the added child would
             // be a fifth. Its lengths are all true, so only the depth is at fault.
             return bytesOf(withFirstString(sample(), [](Block& block) {
                 block.children.push_back(textBlock(u"Deeper", u"x"));
             }));
         }},
    };
    for (const DamageCase& damage : cases) {
        SCOPED_TRACE(damage.name);
        const std::vector<std::uint8_t> bytes = damage.bytes();
        try {
            // Each case has to throw. A normal return is recorded as a failure without ending the
            // loop, so the remaining cases still run.
            parseVersionResource(bytes);
            ADD_FAILURE() << "read without an error";
        } catch (const EVerInfoError& error) {
            // The message is the same whatever the damage, so the trace with the case's name is
            // what tells the failures apart.
            EXPECT_STREQ(error.what(), "Cannot obtain version info.");
        }
    }
}

}  // namespace
}  // namespace kyrno::test
