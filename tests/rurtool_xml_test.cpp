// The XML reader under the webpbn importer: the tree it builds, and what it refuses (entity
// declarations, which expansion attacks are made of, external entities, deep nesting, huge
// documents), each with a line to look at.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "rurtool/runtime_library.h"
#include "rurtool/tool_error.h"
#include "rurtool/xml_reader.h"

namespace {

using rurtool::parse_xml;
using rurtool::ToolError;
using rurtool::XmlElement;

// Turns the outcome of a parse into text that the cases can compare: the message of the ToolError,
// or an empty string when the document was read. Any other exception passes through and fails the
// test that called.
std::string refusal_of(const std::string& text) {
    try {
        parse_xml(text);
    } catch (const ToolError& error) {
        return error.what();
    }
    return "";
}

// Elements one inside the other, each closed again, so that depth is the only ground for refusing
// the text: 2 gives <a><a></a></a>.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
}

TEST(RurtoolXml, BuildsTheTreeOfAWebpbnDocument) {
    // The text starts with the three bytes of a UTF-8 byte order mark, which must not keep the XML
    // declaration from being accepted as the start of the document.
    const XmlElement root = parse_xml(
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE pbn SYSTEM \"http://webpbn.com/pbn-0.3.dtd\">\n"
        "<puzzleset>\n"
        "<!-- a comment -->\n"
        "<puzzle type='grid'><title>Cup &amp; &#x263A; &copy; &unknown;</title>\n"
        "<note><![CDATA[<raw> & text]]></note><?pi passed over?>\n"
        "</puzzle></puzzleset>\n");
    EXPECT_EQ(root.name, "puzzleset");
    const XmlElement* puzzle = root.child("puzzle");
    ASSERT_NE(puzzle, nullptr);
    EXPECT_EQ(puzzle->line, 5);
    ASSERT_NE(puzzle->attribute("type"), nullptr);
    EXPECT_EQ(*puzzle->attribute("type"), "grid");
    // An attribute that is absent gives a null pointer, so callers must test the result before
    // they dereference it.
    EXPECT_EQ(puzzle->attribute("colour"), nullptr);
    ASSERT_NE(puzzle->child("title"), nullptr);
    // Entities of the DTD, which is not read, come through as written.
    EXPECT_EQ(puzzle->child("title")->text, "Cup & \xE2\x98\xBA \xC2\xA9 &unknown;");
    ASSERT_NE(puzzle->child("note"), nullptr);
    EXPECT_EQ(puzzle->child("note")->text, "<raw> & text");
}

TEST(RurtoolXml, RefusesWhatIsNoSafeWellFormedXml) {
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"a billion laughs",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n"
         "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n]>\n"
         "<lolz>&lol2;</lolz>",
         "XML line 3: the entity lol is declared"},
        {"an external entity",
         "<!DOCTYPE x [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]><x>&secret;</x>",
         "entity declarations are not read"},
        {"an external parameter entity",
         "<!DOCTYPE x [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><x/>",
         "entity declarations are not read"},
        {"nesting past 200", nested(202), "XML line 1: elements nested too deeply"},
        {"an element not closed", "<puzzleset>\n<puzzle>\n", "XML line 3: "},
        {"a mismatched end", "<a>\n<b></a>", "XML line 2: "},
        {"a document over 16 MiB", "<a>" + std::string(std::size_t{16} << 20, ' ') + "</a>",
         "at most 16777216"},
    };
    for (const Case& c : cases) {
        const std::string refusal = refusal_of(c.text);
        // A document that was wrongly accepted gives an empty refusal, in which no expected text
        // is found, so it fails here too.
        EXPECT_NE(refusal.find(c.says), std::string::npos) << c.name << ": " << refusal;
    }
    // The same shape as the refused 202 levels, which shows that the depth alone made the
    // difference.
    EXPECT_EQ(refusal_of(nested(200)), "") << "200 deep is read";
}

// The functions found are the library's, whether it is opened or linked in.
TEST(RurtoolLibrary, TheFunctionsFoundAreTheLibrarys) {
    struct Functions {
        std::size_t (*length)(const char*) = nullptr;
    };
    const Functions& libc = rurtool::library_functions<Functions>(
        "libc.so.6",
        [](rurtool::RuntimeLibrary& library, Functions& f) {
            library.find(f.length, RURTOOL_FUNCTION(strlen));
        },
        "lengths are measured with the C library");
    ASSERT_NE(libc.length, nullptr);
    EXPECT_EQ(libc.length("four"), 4u);
}

#ifdef RUPA_RURTOOL_LINKED
// Linked in, rurtool is one static program: no dynamic loader is named to start it, and no
// shared library it would load.
TEST(RurtoolLibrary, TheLinkedToolHasNoLoader) {
    std::ifstream file(RUPA_RURTOOL_BIN, std::ios::binary);
    Elf64_Ehdr header{};
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(&header), sizeof header));
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    // The class is checked before any later field is used, because 32-bit and 64-bit ELF headers
    // differ in layout after the identification bytes.
    ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
    EXPECT_EQ(header.e_type, ET_EXEC) << "not position-independent";
    // With no program headers the loop below would check nothing and the test would pass.
    ASSERT_GT(header.e_phnum, 0);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr program{};
        // The step between entries is the size the file states. With a table at 64 and entries of
        // 56 bytes, entry 2 starts at 64 + 2 * 56 = 176.
        file.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
        ASSERT_TRUE(file.read(reinterpret_cast<char*>(&program), sizeof program));
        EXPECT_NE(program.p_type, PT_INTERP) << "a loader is named";
        EXPECT_NE(program.p_type, PT_DYNAMIC) << "shared libraries are named";
    }
}
#else
// expat and libpng are opened when a file needs them; one that is not there is said so.
TEST(RurtoolLibrary, AMissingLibraryOrFunctionIsNamed) {
    // Constructing the object for an absent library does not throw; the caller has to ask loaded()
    // and failure().
    rurtool::RuntimeLibrary missing("librurtool-none.so.0");
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(missing.failure().find("librurtool-none.so.0"), std::string::npos)
        << missing.failure();
    rurtool::RuntimeLibrary libc("libc.so.6");
    ASSERT_TRUE(libc.loaded()) << libc.failure();
    std::size_t (*length)(const char*) = nullptr;
    libc.find(length, RURTOOL_FUNCTION(strlen));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);
    void (*nothing)() = nullptr;
    libc.find(nothing, "rurtool_no_such_function", nullptr);
    // One failed find makes loaded() false even though the library itself opened, so a single
    // check after all the finds covers every function. That is why strlen is looked up first.
    EXPECT_FALSE(libc.loaded());
    EXPECT_NE(libc.failure().find("rurtool_no_such_function"), std::string::npos);

    struct Functions {
        void (*only)() = nullptr;
    };
    // Unlike the bare RuntimeLibrary above, library_functions reports the failure by throwing, and
    // its last argument becomes the start of the message.
    try {
        rurtool::library_functions<Functions>(
            "librurtool-none.so.0",
            [](rurtool::RuntimeLibrary& library, Functions& f) {
                library.find(f.only, "only", nullptr);
            },
            "pictures are read with a library");
        ADD_FAILURE() << "no library, no functions";
    } catch (const ToolError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("pictures are read with a library, which cannot "
                            "be loaded: "),
                  std::string::npos)
            << error.what();
    }
}

#endif

}  // namespace
