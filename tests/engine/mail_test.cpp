// Stored mail: the client a message names, its structure, its header fields
// as metadata and the header block that makes a text a message; messages
// made by Python's email package, openssl and uuencode, read back by
// Python's own parser for comparison.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/interpreters/field_kinds.h"
#include "engine/pipeline/identify.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::interp::NumberFieldKind;
using zv::interp::TextFieldKind;
using zv::test::ScanFixture;

namespace {

// Format codes compared with the record's nFormat after a scan; kMessage, kMailbox and kWebArchive
// are also the codes the cases propose.
constexpr int32_t kMessage = 703, kMailbox = 862, kWebArchive = 1910;
constexpr int32_t kMime = 1262, kUuEncoded = 1263, kSignedMime = 1810, kRichText = 1811;
// Search depth written into dwSearchDepth by MailScan and IdentifyFile so that the whole file is
// searched rather than only its start.
constexpr uint32_t kEntireFile = 2;

// Both overloads turn a field-kind enum into the plain int that the Case maps use as keys and that
// the record's slots store in nKind, so the two can be compared directly.
int K(NumberFieldKind kind) { return static_cast<int>(kind); }
int K(TextFieldKind kind) { return static_cast<int>(kind); }

// A message proposed as a pattern stage would, searched through the whole
// file.
struct MailScan {
    // Metadata defaults to ZV_META_COLLECT; the tests pass 0 to check that the verdict is the same
    // without it.
    MailScan(const std::string &bytes, int32_t proposed, uint32_t metadata = ZV_META_COLLECT)
        : scan(bytes, metadata) {
        // The depth is set before Propose runs, because the scan reads the record during Propose;
        // setting it afterwards would leave the proposal searched to the fixture's default depth.
        scan.rec().dwSearchDepth = kEntireFile;
        // Propose's return value is the verdict; format and accuracy are read back from the record
        // afterwards.
        accepted = scan.Propose(proposed);
    }
    ScanFixture scan;
    // Stays false unless Propose accepts, so a refused proposal and a fixture that never proposed
    // look the same here.
    bool accepted = false;
    // Format and Accuracy read the record as Propose left it; for the refusals in the table both
    // are expected to read 0.
    int32_t Format() { return scan.rec().nFormat; }
    int32_t Accuracy() { return scan.rec().nAccuracy; }
};

// Builds a header block with each line ended by end, then the empty line that closes the header
// and a one-line body; Header({"A: 1"}) gives "A: 1\n\nbody\n", and with "\r\n" every line, the
// blank one included, ends in CR LF.
std::string Header(std::initializer_list<const char *> lines, const char *end = "\n") {
    std::string out;
    for (const char *line : lines) out += std::string(line) + end;
    // Anything a case appends after Header lands after the blank line, in the body, which is how
    // the cases test MIME versions and attachments placed outside the header.
    return out + end + "body" + end;
}

// ---- clients, structures and fields -----------------------------------------

struct Case {
    // Label printed with every failed expectation, so a failure names its case.
    const char *what;
    std::string bytes;
    int32_t proposed;
    // Expected return of Propose; format and accuracy are checked on both scans of the case
    // regardless of this value.
    bool accepted;
    // Expected nFormat after the scan; it can differ from proposed, since the routine may settle
    // on a more specific format than the one proposed, and refusals expect 0.
    int32_t format;
    int32_t accuracy;
    std::map<int, std::string> texts;    // text kind -> text
    std::map<int, int64_t> numbers;      // number kind -> value
};

TEST(MailMessage, ClientsStructuresAndFields) {
    // Sender, recipient, subject and date form a complete header; the case below expects each of
    // the four back as a text field exactly as written after its colon.
    const std::string plain = Header({"From: Alice <alice@example.org>", "To: Bob <bob@example.org>",
                                      "Subject: Lunch", "Date: Tue, 14 Nov 2023 22:13:20 +0000"});
    // Each case is run by the loop below twice, once collecting metadata and once not; the last
    // three are refusals and expect format and accuracy 0 and no fields left behind.
    const std::vector<Case> cases = {
        {"a plain message", plain, kMessage, true, kMessage, 3,
         {{K(TextFieldKind::AuthorFrom), "Alice <alice@example.org>"}, {K(TextFieldKind::NameTo), "Bob <bob@example.org>"},
          {K(TextFieldKind::Subject), "Lunch"}, {K(TextFieldKind::DateCreatedSent), "Tue, 14 Nov 2023 22:13:20 +0000"}},
         {{K(NumberFieldKind::CharacterSet), 8}}},
        {"a MIME message with its version and content types",
         Header({"From: a@example.org", "To: b@example.org", "Date: Mon, 6 Sep 2010 05:25:34 -0400",
                 "MIME-Version: 1.0", "Content-Type: multipart/alternative; boundary=\"b\""}) +
             "--b\nContent-Type: text/plain; charset=utf-8\n\nhi\n--b--\n",
         kMessage, true, kMime, 3,
         {{K(TextFieldKind::FileVersion), "1.0"}, {K(TextFieldKind::MimeType), "multipart/alternative"}},
         {}},
        {"Eudora and MIME: the structure as a Secondary ID",
         Header({"X-Mailer: QUALCOMM Windows Eudora Version 7.1", "From: a@example.org", "To: b@example.org",
                 "Date: Mon, 6 Sep 2010", "MIME-Version: 1.0", "Content-Type: text/plain"}),
         kMessage, true, 933, 3, {}, {{K(NumberFieldKind::SecondaryId), kMime}}},
        {"a signed message, its protocol without quotes",
         Header({"From: a@example.org", "To: b@example.org", "Date: Mon, 6 Sep 2010", "MIME-Version: 1.0",
                 "Content-Type: multipart/signed; protocol=\"application/x-pkcs7-signature\"; micalg=\"sha-256\"; "
                 "boundary=\"x\""}),
         kMessage, true, kSignedMime, 3,
         {{K(TextFieldKind::Compressor), "application/x-pkcs7-signature"},
          {K(TextFieldKind::MimeType), "multipart/signed"}},
         {{K(NumberFieldKind::FileProtection), 2}}},
        {"the content type before the version is the message's own",
         Header({"Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; boundary=x",
                 "MIME-Version: 1.0", "From: a@example.org", "To: b@example.org", "Date: Mon, 6 Sep 2010"}),
         kMessage, true, kSignedMime, 3, {}, {{K(NumberFieldKind::FileProtection), 2}}},
        {"a uuencoded attachment", Header({"From: a@example.org", "To: b@example.org", "Date: Mon, 6 Sep 2010"}) +
                                       "begin 644 notes.txt\n#86)C\n`\nend\n",
         kMessage, true, kUuEncoded, 3, {}, {{K(NumberFieldKind::UnixPermissions), 644}}},
        {"an Outlook rich-text attachment",
         Header({"From: a@example.org", "To: b@example.org", "Date: Mon, 6 Sep 2010"}) +
             "Content-Type: application/ms-tnef; name=winmail.dat\n",
         kMessage, true, kRichText, 3, {}, {}},
        {"a blank line before the MIME version (LF lines)",
         Header({"From: a@example.org", "To: b@example.org", "Date: Mon, 6 Sep 2010"}) + "MIME-Version: 1.0\n",
         kMessage, true, kMessage, 3, {}, {}},
        {"a blank line before the MIME version (CR LF lines)",
         Header({"From: a@example.org", "To: b@example.org", "Date: Mon, 6 Sep 2010"}, "\r\n") + "MIME-Version: 1.0\r\n",
         kMessage, true, kMessage, 3, {}, {}},
        {"Outlook Express", Header({"From: a@x.org", "Date: Mon, 6 Sep 2010", "X-Mailer: Microsoft Outlook Express 6.00"}),
         kMessage, true, 575, 3, {}, {}},
        {"Mutt", Header({"From: a@x.org", "Date: Mon, 6 Sep 2010", "User-Agent: Mutt/2.2.9 (2022-11-12)"}),
         kMessage, true, 546, 3, {}, {}},
        {"Thunderbird as it names itself today",
         Header({"From: a@x.org", "Date: Mon, 6 Sep 2010",
                 "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Thunderbird/115.5.0"}),
         kMessage, true, 2605, 3, {}, {}},
        {"signed by Gmail's domain on a folded line",
         Header({"DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed;", "        d=gmail.com; s=20230601; h=to",
                 "From: a@gmail.com", "Date: Mon, 6 Sep 2010"}),
         kMessage, true, 539, 3, {}, {}},
        {"a domain that only begins like Gmail's",
         Header({"DKIM-Signature: v=1; d=gmail.com.example; s=x", "From: a@x.org", "Date: Mon, 6 Sep 2010", "To: b@x"}),
         kMessage, true, kMessage, 3, {}, {}},
        {"Yahoo! Mail's DomainKey", Header({"DomainKey-Signature: a=rsa-sha1; q=dns; c=nofws; s=s1024; d=yahoo.com;",
                                            "From: a@yahoo.com", "Date: Mon, 6 Sep 2010"}),
         kMessage, true, 2606, 3, {}, {}},
        {"Pine", Header({"Message-ID: <Pine.LNX.4.44.0301011200.1234@host>", "From: a@x.org", "Date: Mon, 6 Sep 2010"}),
         kMessage, true, 577, 3, {}, {}},
        {"Hotmail's message identifier",
         Header({"Message-ID: <BAY123-MAIL0123456789ABCDEFGHIJKLM@phx.gbl>", "From: a@x.org", "Date: Mon, 6 Sep 2010"}),
         kMessage, true, 578, 3, {}, {}},
        {"Becky!", Header({"X-Becky-Status: 1", "From: a@x.org", "Date: Mon, 6 Sep 2010", "To: b@x.org"}), kMessage, true,
         4798, 3, {}, {}},
        {"a workbook saved as a web page by Excel",
         "MIME-Version: 1.0\nX-Document-Type: Workbook\nContent-Type: multipart/related; boundary=b\n\n--b\n", kMessage,
         true, kWebArchive, 2, {}, {{K(NumberFieldKind::SecondaryId), 1248}}},
        {"a workbook that is no web page", "MIME-Version: 1.0\nX-Document-Type: Workbook\nSubject: x\n\n", kMessage,
         true, 1248, 3, {}, {}},
        {"a letter quoting Word's vocabulary stays a letter",
         Header({"From: a@x.org", "To: b@x.org", "Date: Mon, 6 Sep 2010", "MIME-Version: 1.0",
                 "X-Note: urn:schemas-microsoft-com:office:word"}),
         kMessage, true, kMime, 3, {}, {}},
        {"a mailbox whose X-Mailer names The Bat!",
         "From alice@example.org Sat Dec 12 09:28:09 2026\nX-Mailer: The Bat! (v3.0)\nFrom: a@x\n\nbody\n", kMailbox,
         true, 2604, 3, {}, {}},
        {"a mailbox: its envelope line gives the sender",
         "From alice@example.org Sat Dec 12 09:28:09 2026\nSubject: S\nFrom: a@x\n\nbody\n", kMailbox, true, kMailbox, 3,
         {{K(TextFieldKind::AuthorFrom), "alice@example.org Sat Dec 12 09:28:09 2026"}}, {}},
        {"a message that opens with a mailbox envelope line",
         "From alice@example.org Sat Dec 12 09:28:09 2026\nSubject: S\nFrom: a@x\n\nbody\n", kMessage, true, kMailbox, 3,
         {}, {}},
        {"Groove at 10", "MIME-Ver (Groove 2) xxxxxxxxxxxx\n", kMessage, true, 4416, 2, {}, {}},
        {"Groove at 100", std::string(100, 'x') + " (Groove 2)\n", kMessage, true, 4417, 2, {}, {}},
        {"a saved web page keeps its format",
         "From: <Saved by Blink>\nSubject: page\nDate: Mon, 6 Sep 2010 05:25:34 -0400\nMIME-Version: 1.0\n"
         "Content-Type: multipart/related;\n\ttype=\"text/html\";\n\tboundary=\"b\"\n\n--b\n",
         kWebArchive, true, kWebArchive, 3,
         {{K(TextFieldKind::AuthorFrom), "<Saved by Blink>"}, {K(TextFieldKind::MimeType), "multipart/related"}}, {}},
        // Refusals: every field the routine stored goes with it.
        {"a printed memo: From and a tab", "From: \tAlice\nTo: \tBob\nDate: Mon, 6 Sep 2010\nSubject: x\n\nbody\n",
         kMessage, false, 0, 0, {}, {}},
        {"a plain message without a date", Header({"From: a@example.org", "To: b@example.org", "Subject: Lunch"}),
         kMessage, false, 0, 0, {}, {}},
        {"sender and date apart", "From: Alice\nsome text\nDate: Monday\nTo: Bob\n", kMessage, false, 0, 0, {}, {}},
    };
    // The same bytes are scanned in two separate fixtures, so nothing stored by one scan can be
    // seen by the other.
    for (const Case &c : cases) {
        // Only this scan collects metadata; the expected texts and numbers are checked against it
        // alone.
        MailScan with(c.bytes, c.proposed);
        // Passing 0 as metadata checks that collection does not change the verdict, the format or
        // the accuracy.
        MailScan without(c.bytes, c.proposed, 0);
        EXPECT_EQ(with.accepted, c.accepted) << c.what;
        EXPECT_EQ(with.Format(), c.format) << c.what;
        EXPECT_EQ(with.Accuracy(), c.accuracy) << c.what;
        // The verdict never depends on whether metadata was asked for.
        EXPECT_EQ(without.accepted, c.accepted) << c.what;
        EXPECT_EQ(without.Format(), c.format) << c.what;
        EXPECT_EQ(without.Accuracy(), c.accuracy) << c.what;
        // Only the kinds a case lists are compared; other fields the routine stores are not
        // checked here.
        for (const auto &[kind, text] : c.texts) EXPECT_EQ(with.scan.Text(kind), text) << c.what << " kind " << kind;
        for (const auto &[kind, value] : c.numbers)
            EXPECT_EQ(with.scan.Number(kind), value) << c.what << " kind " << kind;
        // On a refusal no field may survive: every text slot must begin with a null byte and every
        // number slot must have kind 0, even in the scan that collected metadata.
        if (!c.accepted) {
            for (const auto &slot : with.scan.rec().TextFields) EXPECT_EQ(slot.szText[0], '\0') << c.what;
            for (const auto &slot : with.scan.rec().NumberFields) EXPECT_EQ(slot.nKind, 0) << c.what;
        }
    }
}

// "To:" is a field of its own, never the end of "Reply-To:".
TEST(MailMessage, TheRecipientIsNeverTheReplyAddress) {
    MailScan both(Header({"From: a@x.org", "Reply-To: list@x.org", "To: bob@x.org", "Date: Mon, 6 Sep 2010"}), kMessage);
    EXPECT_EQ(both.scan.Text(K(TextFieldKind::NameTo)), "bob@x.org");
    // This message has no To: line at all, only Reply-To:.
    MailScan replyOnly(Header({"From: a@x.org", "Reply-To: list@x.org", "Date: Mon, 6 Sep 2010"}), kMessage);
    // The recipient must read "(none)" rather than the reply address, so the "To:" inside
    // "Reply-To:" must not count as a recipient field.
    EXPECT_EQ(replyOnly.scan.Text(K(TextFieldKind::NameTo)), "(none)");
}

// A message in UTF-16LE is searched character by character.
TEST(MailMessage, Utf16Messages) {
    // The subject holds the bytes 0xFC and 0xDF, each above 0x7F, so the widened copy tests text
    // outside ASCII.
    const std::string text = "From: Alice <a@x.org>\r\nTo: b@x.org\r\nDate: Mon, 6 Sep 2010\r\nSubject: Gr\xFC\xDF" "e\r\n\r\nbody\r\n";
    // FF FE is the UTF-16LE byte-order mark that opens the wide copy.
    std::string wide = "\xFF\xFE";
    // Each byte becomes one UTF-16LE code unit with a zero high byte, so 0xFC and 0xDF become the
    // code points U+00FC and U+00DF.
    for (const char c : text) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    MailScan scan(wide, kMessage);
    EXPECT_TRUE(scan.accepted);
    EXPECT_EQ(scan.Accuracy(), 3);
    // The character set stored for the wide message must differ from the 8 expected for the
    // single-byte plain message in the table.
    EXPECT_EQ(scan.scan.Number(K(NumberFieldKind::CharacterSet)), 9);
    EXPECT_EQ(scan.scan.Text(K(TextFieldKind::AuthorFrom)), "Alice <a@x.org>");
    // The subject comes back as UTF-8: U+00FC as C3 BC and U+00DF as C3 9F.
    EXPECT_EQ(scan.scan.Text(K(TextFieldKind::Subject)), "Gr\xC3\xBC\xC3\x9F" "e");
    // Cut to an odd length: a verdict all the same.
    MailScan odd(wide.substr(0, 41), kMessage);
    // The odd trailing byte must not stop the scan from reaching a verdict, here a refusal.
    EXPECT_FALSE(odd.accepted);
}

// Hostile shapes end in a verdict, whether metadata is collected or not:
// protocol parameters without values, a header block of 1 MiB, a field
// folded over thousands of lines, boundaries and base64 that never end.
TEST(MailMessage, HostileMessagesEndInAVerdict) {
    // A header with sender, recipient, date and MIME version, shared by every hostile case that is
    // expected to be accepted.
    const std::string head = "From: a@x.org\nTo: b@x.org\nDate: Mon, 6 Sep 2010\nMIME-Version: 1.0\n";
    std::string emptyProtocols = head + "Content-Type: multipart/signed; ";
    // 200 repetitions give 400 protocol parameters, half with nothing after "=" and half with an
    // empty quoted value.
    for (int i = 0; i < 200; ++i) emptyProtocols += "protocol=;protocol=\"\"; ";
    std::string folded = head + "Subject: x\n";
    // 5000 continuation lines, each starting with a space, all belong to the Subject field.
    for (int i = 0; i < 5000; ++i) folded += " folded\n";
    // Lines of 79 bytes are added to the 66-byte head until the size reaches 1 MiB: 13,273 lines,
    // 1,048,633 bytes, and never a blank line that would end the header.
    std::string longHeader = head;
    while (longHeader.size() < (1u << 20)) longHeader += "X-Long: " + std::string(70, 'a') + "\n";
    // The boundary is declared without quotes, and the parts that follow it are opened but never
    // closed with "--b--".
    std::string unclosed = head + "Content-Type: multipart/mixed; boundary=b\n\n";
    for (int i = 0; i < 2000; ++i) unclosed += "--b\nContent-Type: text/plain\n\n";
    // The body after the encoding field repeats one 70-character base64 line until it reaches
    // 300,000 bytes, with no end of the encoded data.
    std::string base64 = head + "Content-Transfer-Encoding: base64\n\n";
    while (base64.size() < 300000) base64 += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5eg\n";
    // Unlike the table above, only the verdict is checked for these cases, not format, accuracy or
    // fields.
    const struct {
        const char *what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"protocol parameters without values", emptyProtocols, true},
        {"a field folded over 5000 lines", folded, true},
        {"a header block of 1 MiB without a blank line", longHeader, true},
        {"boundaries that never close", unclosed, true},
        {"base64 that never ends", base64, true},
        {"an envelope line alone", "From ", false},
    };
    for (const auto &c : cases) {
        // Each hostile case runs once collecting metadata and once without; the verdict must match
        // in both.
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u}) {
            MailScan scan(c.bytes, kMessage, metadata);
            EXPECT_EQ(scan.accepted, c.accepted) << c.what;
        }
    }
    // The unclosed message holds 2001 Content-Type lines, one in the header and one in each of its
    // 2000 parts.
    MailScan many(unclosed, kMessage);
    int types = 0;
    // Counts the text slots of kind MimeType, to check that the stored types never exceed
    // ZV_TEXT_SLOTS however many parts the message opens.
    for (const auto &slot : many.scan.rec().TextFields) types += slot.nKind == K(TextFieldKind::MimeType);
    EXPECT_LE(types, ZV_TEXT_SLOTS);
}

// ---- real producers -----------------------------------------------------------

bool Have(const char *program) {
    // The shell's "command -v" exits 0 only when the program is found, and std::system returns 0
    // only for that exit; all output is discarded.
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes messages with Python's email and mailbox packages (and openssl
// and uuencode when present) into dir, and for each what Python's parser
// reads from it: name, sender, recipient, subject, date (tab-separated).
const char *kProducer = R"PY(
import email, email.policy, mailbox, os, shutil, subprocess, sys
from email.message import EmailMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
d = sys.argv[1]
def save(name, msg):
    with open(os.path.join(d, name), "wb") as f:
        f.write(msg.as_bytes(policy=email.policy.SMTP))
m = EmailMessage()
m["From"] = "Alice Example <alice@example.org>"
m["To"] = "Bob Example <bob@example.org>"
m["Subject"] = "Quarterly figures and the long subject line that a mail program folds when it writes it out"
m["Date"] = "Tue, 14 Nov 2023 22:13:20 +0000"
m.set_content("Plain text.\n")
save("plain.eml", m)
a = MIMEMultipart("alternative")
a["From"] = "carol@example.org"
a["To"] = "dave@example.org"
a["Subject"] = "Alternatives"
a["Date"] = "Wed, 15 Nov 2023 08:00:00 +0100"
a.attach(MIMEText("text", "plain"))
a.attach(MIMEText("<p>html</p>", "html"))
save("alternative.eml", a)
box = mailbox.mbox(os.path.join(d, "box.mbox"))
box.add(m)
box.add(a)
box.close()
if shutil.which("openssl"):
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=test",
                    "-keyout", os.path.join(d, "key.pem"), "-out", os.path.join(d, "cert.pem"), "-days", "1"],
                   check=True, capture_output=True)
    with open(os.path.join(d, "body.txt"), "w") as f:
        f.write("Signed text.\n")
    subprocess.run(["openssl", "smime", "-sign", "-in", os.path.join(d, "body.txt"), "-signer",
                    os.path.join(d, "cert.pem"), "-inkey", os.path.join(d, "key.pem"), "-from", "erin@example.org",
                    "-to", "frank@example.org", "-subject", "Signed", "-out", os.path.join(d, "signed.eml")],
                   check=True, capture_output=True)
if shutil.which("uuencode"):
    with open(os.path.join(d, "attachment.bin"), "wb") as f:
        f.write(bytes(range(256)))
    os.chmod(os.path.join(d, "attachment.bin"), 0o640)
    uu = subprocess.run(["uuencode", os.path.join(d, "attachment.bin"), "attachment.bin"], check=True,
                        capture_output=True).stdout
    with open(os.path.join(d, "uuencoded.eml"), "wb") as f:
        f.write(b"From: gina@example.org\nTo: hank@example.org\nSubject: File\n"
                b"Date: Thu, 16 Nov 2023 10:00:00 +0000\n\nThe file:\n\n" + uu)
with open(os.path.join(d, "oracle.tsv"), "w") as out:
    for name in sorted(os.listdir(d)):
        if not name.endswith(".eml"):
            continue
        with open(os.path.join(d, name), "rb") as f:
            msg = email.message_from_binary_file(f, policy=email.policy.default)
        fields = [str(msg[h] or "") for h in ("From", "To", "Subject", "Date")]
        out.write("\t".join([name] + fields) + "\n")
)PY";

// Identifies a file by path through the whole pipeline, as a real caller would, rather than
// proposing one format as MailScan does.
std::unique_ptr<FileIdRecord> IdentifyFile(const std::string &path) {
    auto rec = std::make_unique<FileIdRecord>();
    // snprintf cuts a path longer than szFile and always ends it with a null byte.
    std::snprintf(rec->szFile, sizeof rec->szFile, "%s", path.c_str());
    // One stage, the whole file searched, metadata collected and a summary length of 255.
    rec->dwStages = 1;
    rec->dwSearchDepth = kEntireFile;
    rec->dwMetadata = ZV_META_COLLECT;
    rec->dwSummaryLength = 255;
    // A failed call is recorded and the record still returned, so the checks that follow report
    // what it holds.
    EXPECT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << path;
    return rec;
}

// Returns the first non-empty text slot of the kind, or "" when there is none; the oracle writes
// "" for a header that is missing, so the two agree on absence.
std::string TextOf(const FileIdRecord &rec, TextFieldKind kind) {
    for (const auto &slot : rec.TextFields)
        if (slot.szText[0] != '\0' && slot.nKind == K(kind)) return slot.szText;
    return "";
}

// Returns -1 when no slot has the kind, which differs from every value the test expects.
int64_t NumberOf(const FileIdRecord &rec, NumberFieldKind kind) {
    for (const auto &slot : rec.NumberFields)
        if (slot.nKind == K(kind)) return slot.nValue;
    return -1;
}

TEST(MailMessage, MessagesOfRealProducersAgreeWithPythonsParser) {
    // Without python3 no message can be made, so the whole test is skipped.
    if (!Have("python3")) GTEST_SKIP() << "python3 is not installed";
    zv::test::TempDir dir;
    const std::string script = dir.Write("make_mail.py", kProducer);
    // The script gets the temporary directory as its only argument and writes every message, and
    // oracle.tsv, into it.
    ASSERT_EQ(std::system(("python3 " + script + " " + dir.path().string()).c_str()), 0);

    // One line for each .eml file, in sorted name order: the name, then From, To, Subject and Date
    // as Python's parser reads them.
    std::ifstream oracle(dir.path().string() + "/oracle.tsv");
    std::string line;
    int compared = 0;
    while (std::getline(oracle, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        // getline drops a trailing empty field, so "x.eml\ta\tb\t\t" yields three entries, not
        // five.
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        // resize pads the missing fields with empty strings so that f[1] to f[4] always exist.
        f.resize(5);
        const auto rec = IdentifyFile(dir.path().string() + "/" + f[0]);
        EXPECT_EQ(TextOf(*rec, TextFieldKind::AuthorFrom), f[1]) << f[0];
        EXPECT_EQ(TextOf(*rec, TextFieldKind::NameTo), f[2]) << f[0];
        EXPECT_EQ(TextOf(*rec, TextFieldKind::Subject), f[3]) << f[0];
        EXPECT_EQ(TextOf(*rec, TextFieldKind::DateCreatedSent), f[4]) << f[0];
        ++compared;
    }
    // plain.eml and alternative.eml are always made; signed.eml and uuencoded.eml exist only when
    // their tools were found, so two is the least number of lines.
    EXPECT_GE(compared, 2);

    const auto plain = IdentifyFile(dir.path().string() + "/plain.eml");
    // Python's EmailMessage writes a MIME-Version field, so the plain message is expected as kMime
    // with version text "1.0".
    EXPECT_EQ(plain->nFormat, kMime);
    EXPECT_EQ(plain->nAccuracy, 3);
    EXPECT_EQ(TextOf(*plain, TextFieldKind::FileVersion), "1.0");
    const auto alternative = IdentifyFile(dir.path().string() + "/alternative.eml");
    EXPECT_EQ(alternative->nFormat, kMime);
    EXPECT_EQ(TextOf(*alternative, TextFieldKind::MimeType), "multipart/alternative");
    // The mailbox holds both the plain and the alternative message.
    const auto box = IdentifyFile(dir.path().string() + "/box.mbox");
    EXPECT_EQ(box->nFormat, kMailbox);
    EXPECT_EQ(box->nAccuracy, 3);

    // A missing openssl is reported as a failure, not a skip, so a run without it cannot pass
    // silently.
    if (!Have("openssl")) {
        ADD_FAILURE() << "openssl is not installed: the signed message was not checked";
    } else {
        const auto signedMessage = IdentifyFile(dir.path().string() + "/signed.eml");
        EXPECT_EQ(signedMessage->nFormat, kSignedMime);
        EXPECT_EQ(NumberOf(*signedMessage, NumberFieldKind::FileProtection), 2);
        EXPECT_EQ(TextOf(*signedMessage, TextFieldKind::Compressor), "application/x-pkcs7-signature");
    }
    // GTEST_SKIP here marks the test skipped, but the expectations checked above still count.
    if (!Have("uuencode")) GTEST_SKIP() << "uuencode (sharutils) is not installed";
    const auto uu = IdentifyFile(dir.path().string() + "/uuencoded.eml");
    EXPECT_EQ(uu->nFormat, kUuEncoded);
    // The script sets mode 0o640 on the file, uuencode writes the mode into its begin line, and
    // the stored number is expected to carry the same digits, 640, as the table's 644 case does.
    EXPECT_EQ(NumberOf(*uu, NumberFieldKind::UnixPermissions), 640);
}

// The corpus's messages, mailboxes and saved pages keep their names.
TEST(MailMessage, CorpusMail) {
    // Corpus files and the format each must be identified as.
    const struct {
        const char *path;
        int32_t format;
    } files[] = {
        {"made/mail/sample.eml", kMime},
        {"made/mail/sample.mbox", kMailbox},
        {"fetched/tika/complex.mbox", kMailbox},
        // Its X-Mailer names the webmail service that sent it.
        {"fetched/tika/testThunderbirdEml.eml", 540},
        {"fetched/tika/testMHTMLFirefox.mhtml", kWebArchive},
        // Saved by Word: a web archive, whose page declares Word's XML
        // vocabulary.
        {"fetched/format-corpus/variations/variations/multipart/related/lorem-ipsum.mht", kWebArchive},
    };
    for (const auto &f : files) {
        // VARNIX_CORPUS_DIR must be defined at build time; each path in the table is relative to
        // it.
        const std::string path = std::string(VARNIX_CORPUS_DIR) + "/" + f.path;
        // GTEST_SKIP returns from the test, so the first missing file also leaves every later file
        // in the table unchecked.
        if (!std::ifstream(path)) GTEST_SKIP() << "corpus file missing: " << f.path;
        // Only the format is compared for corpus files, not accuracy or fields.
        EXPECT_EQ(IdentifyFile(path)->nFormat, f.format) << f.path;
    }
}

}  // namespace
