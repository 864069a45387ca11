// Program source texts: assembly, Visual Basic, JavaScript and BASIC are
// classified by how many words of their language's keyword list occur near
// the start of the file; JavaScript in UTF-16, Java Server Pages and
// Visual C++ definition files by a word or their extension.
#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "engine/interpreters/ascii_text.h"
#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/text_lines.h"
#include "engine/io/text_search.h"
#include "platform/utf.h"

namespace zv::interp {
namespace {

constexpr int32_t kAssembly = 1803;

// A language's keyword list and what the number of its words found makes
// of the candidate: `high` or more words certain, `medium` or more likely,
// fewer refused (when `refuseFew`) or left as proposed.
struct KeywordRule {
    int32_t format;
    std::span<const std::string_view> keywords;
    uint64_t window;  // bytes from the start that are searched
    bool caseSensitive;
    int high;
    int medium;  // 0: no medium verdict
    bool refuseFew;
};

// Words of x86 assembly source: labels, mnemonics, register operands and
// the directives of MASM and TASM.
constexpr std::array<std::string_view, 20> kAssemblyWords = {
    "start:", "cmp", "equ", "jmp", "var", "mov", "ds,", ".asm", ".xlist", ".list",
    "ax,", "CODESEG", ".stack", "Start:", "cseg", ".code", ".startup", ".exit", "org", "ah,"};

// Words of Visual Basic modules, classes and forms.
constexpr std::array<std::string_view, 17> kVisualBasicWords = {
    "Attribute VB_Name", "Option Explicit", "Declare Function", "Public Function", "$include", "Global Const",
    "As String", "As Long", "As Byte", "ByRef", "Dim", "ByVal", "End Type", "End If", "End Function", "Sub ",
    "End Sub"};

// Words of JavaScript in web pages and scripts.
constexpr std::array<std::string_view, 12> kJavaScriptWords = {
    "Support Script", "var ToolBar_Supported", "requestSubmitted", "function ", "var ", "\"JavaScript\"",
    "parseInt(", "parseFloat(", ".write", ".indexOf", ".userAgent", "new "};

// Words of BASIC programs.
constexpr std::array<std::string_view, 4> kBasicWords = {"if ", "REM ", "DIM ", "CLS "};

constexpr std::array kKeywordRules = {
    KeywordRule{28, kBasicWords, 1024, true, 3, 0, false},
    KeywordRule{401, kJavaScriptWords, 1024, false, 3, 2, false},
    KeywordRule{1214, kVisualBasicWords, 1024, true, 3, 2, true},
    KeywordRule{kAssembly, kAssemblyWords, 4096, false, 4, 3, true},
};

const KeywordRule *RuleOf(int32_t format) {
    for (const KeywordRule &rule : kKeywordRules)
        if (rule.format == format) return &rule;
    return nullptr;
}

// The keywords found, counted in the list's order up to the number that
// makes the file certain.
int CountKeywords(Interpretation &call, const KeywordRule &rule) {
    int found = 0;
    for (const std::string_view word : rule.keywords) {
        if (io::FindTextInFile(call.reader, word, rule.window, 0, rule.caseSensitive, false, call.rec) >= 0) ++found;
        if (found >= rule.high) break;
    }
    return found;
}

// ---- what keeps other texts out of the assembly list ----------------------

// The jmp mnemonic, in any case, as a word: neither letters, digits nor '_'
// before it, blank space after it.
bool JumpMnemonicAsWord(std::string_view text) {
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
        if (!StartsWithNoCase(text.substr(at), "jmp")) continue;
        if (at > 0 && AsciiWordChar(text[at - 1])) continue;
        if (text[at + 3] == ' ' || text[at + 3] == '\t') return true;
    }
    return false;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Pascal source: a line opens, in any case, with a program, unit or library
// heading, a uses clause, a procedure or function declaration, the
// interface or implementation part of a unit, or a compiler directive "{$".
// None of these opens a line of assembly source.
bool PascalSource(std::string_view text) {
    static constexpr std::array<std::string_view, 9> kOpeners = {
        "program ", "unit ", "library ", "uses", "procedure ", "function ", "interface", "implementation", "{$"};
    LineReader lines(text);
    std::string_view raw;
    while (lines.Next(raw)) {
        const std::string_view line = Trim(raw);
        for (const std::string_view opener : kOpeners) {
            if (!StartsWithNoCase(line, opener)) continue;
            // A keyword must end where its word ends.
            const std::size_t n = opener.size();
            if (opener.back() == ' ' || opener == "{$" || line.size() == n || !AsciiWordChar(line[n])) return true;
        }
    }
    return false;
}

// Assembly source proposed by a mnemonic that a pattern found in its first
// bytes ("jmp " anywhere in 4 KiB) must be text, free of control bytes
// other than tab, the line ends and form feed, so that binary code or data
// that happens to hold the letters is not taken for source. The mnemonic
// must stand as a word of its own (setjmp and longjmp in C and Pascal hold
// the letters), and a Pascal program, unit or include file, whose asm
// blocks may well jump, is no assembly source.
bool AssemblyText(const Interpretation &call) {
    for (const uint8_t b : call.header.bytes())
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F) return false;
    constexpr std::size_t kSearched = 4096;
    const std::string_view text = call.header.Text(0, std::min<std::size_t>(call.header.size(), kSearched));
    return JumpMnemonicAsWord(text) && !PascalSource(text);
}

bool ExtensionIs(const Interpretation &call, std::string_view extension) {
    return EqualNoCase(plat::FixedText(call.rec.szExt), extension);
}

}  // namespace

Verdict InterpretSourceKeywords(Interpretation &call) {
    const KeywordRule *rule = RuleOf(call.Format());
    if (rule == nullptr) return Verdict::Accept;
    const auto refuse = [&call] {
        call.rec.nFormat = 0;
        call.rec.nAccuracy = 0;
        return Verdict::Reject;
    };
    if (rule->format == kAssembly && !AssemblyText(call)) return refuse();
    const int found = CountKeywords(call, *rule);
    if (found >= rule->high) {
        call.RaiseAccuracy(Accuracy::High);
    } else if (rule->medium > 0 && found >= rule->medium) {
        call.RaiseAccuracy(Accuracy::Medium);
    } else if (rule->refuseFew) {
        return refuse();
    }
    return Verdict::Accept;
}

// JavaScript in UTF-16: an array made with "= new Array" near the start.
Verdict InterpretWideJavaScript(Interpretation &call) {
    return io::FindTextInFile(call.reader, "= new Array", 2048, 0, false, true, call.rec) >= 0 ? Verdict::Accept
                                                                                              : Verdict::Reject;
}

// A Java Server Page names a script near its start, or carries the
// extension of one.
Verdict InterpretJavaServerPage(Interpretation &call) {
    if (io::FindTextInFile(call.reader, ".js", 256, 0, false, false, call.rec) >= 0) return Verdict::Accept;
    return ExtensionIs(call, "JSP") || ExtensionIs(call, "JS") ? Verdict::Accept : Verdict::Reject;
}

// A Visual C++ definition file that sets linker flags is a make file.
Verdict InterpretDefinitionFile(Interpretation &call) {
    constexpr int32_t kMakeFile = 405;
    if (io::FindTextInFile(call.reader, "LFLAGS=", 8192, 0, false, false, call.rec) >= 0) call.Refine(kMakeFile);
    return Verdict::Accept;
}

}  // namespace zv::interp
