/*
 * Checks MatchDosPattern against a table of pattern and name pairs and one worst-case timing run.
 * The table fixes these rules: * matches any run, including an empty one; *.* matches names with
 * or without a dot; a pattern ending in a dot takes names with no extension, so *. matches
 * Makefile but not notes.txt or .profile; ? matches exactly one character, where a whole UTF-8
 * sequence or a single invalid byte each count as one; only ASCII letters compare without case.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using zv::plat::MatchDosPattern;

TEST(Wildcard, DosPatterns) {
    struct Case {
        const char *pattern;
        const char *name;
        bool match;
    };
    const Case cases[] = {
        // every name
        {"*", "readme.txt", true}, {"*", "", true}, {"*.*", "readme.txt", true},
        {"*.*", "README", true}, {"*.*", ".profile", true}, {"*.*", "a.b.c", true},
        // extensions
        {"*.txt", "notes.TXT", true}, {"*.txt", "notes.txt.bak", false}, {"*.txt", "txt", false},
        {"*.TXT", "notes.txt", true}, {"*.tar.gz", "x.tar.gz", true}, {"*.gz", "x.tar.gz", true},
        {"readme.*", "README.md", true}, {"readme.*", "readme", true}, {"readme.*", "readmex", false},
        // no extension
        {"*.", "Makefile", true}, {"*.", "notes.txt", false}, {"*.", ".profile", false},
        {"make*.", "makefile", true}, {"readme.", "readme", true}, {"v1.2.", "v1.2", true},
        // question marks: exactly one character, UTF-8 sequences whole
        {"?", "a", true}, {"?", "", false}, {"?", "ab", false}, {"file?.doc", "file1.doc", true},
        {"file?.doc", "file.doc", false}, {"file?.doc", "file12.doc", false},
        {"caf?", "caf\xC3\xA9", true}, {"caf??", "caf\xC3\xA9", false}, {"?", "\xF0\x9F\x98\x80", true},
        {"?", "\xC3", true}, {"??", "\xC3(", true},  // invalid bytes count as one character each
        // literal text
        {"abc", "ABC", true}, {"abc", "abcd", false}, {"abcd", "abc", false}, {"", "", true},
        {"", "a", false}, {"\xC3\xA9", "\xC3\x89", false},  // only ASCII letters fold
        // stars anywhere
        {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYYcZ", false}, {"*a*", "bab", true},
        {"**", "x", true}, {"*x", "xxxx", true}, {"*?*", "", false}, {"*ab", "aab", true},
        {"*z*", "abc", false},
    };
    // The message quotes both strings, so a failure shows which row broke.
    for (const auto &c : cases)
        EXPECT_EQ(MatchDosPattern(c.pattern, c.name), c.match) << '"' << c.pattern << "\" vs \"" << c.name << '"';
}

TEST(Wildcard, ManyStarsStayFast) {
    const std::string name(4000, 'a');
    std::string pattern;
    // 200 "*a" groups against 4000 a's; with the final *b never matching, naive backtracking would
    // try a huge number of star splits.
    for (int i = 0; i < 200; ++i) pattern += "*a";
    pattern += "*b";  // never matches, so every star is tried
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(MatchDosPattern(pattern, name));
    // Fails if the match takes two seconds or more.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
