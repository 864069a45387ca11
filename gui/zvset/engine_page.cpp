/*
 * Builds the Advanced page's controls and moves EngineChoices into and out of them. The
 * constructor lays out two columns and wires the exclusion between the two legal stages, the
 * enabling rules and the changed signal, then shows the defaults. SetChoices fills the widgets
 * with the page's own signals blocked, and it remembers checksum and stage bits that have no box.
 * Choices reads the widgets back and ORs those carried bits in again, so a read and write round
 * trip keeps them. Load fills the page from the current user's hive; CheckForSave corrects Choices
 * and refuses the save when anything changed.
 */
#include "gui/zvset/engine_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "gui/zvset/dialogs.h"

namespace zv::zvset {
namespace {

struct BoxText {
    const char *label;
    const char *tip;
};

// Entry i stands for bit i of EngineChoices::checksums, so the eight entries together cover
// kChecksumBoxBits.
constexpr BoxText kChecksumBoxes[8] = {
    {"Calculate Checksum", "Calculate a checksum for each file"},
    {"Calculate SHA-1 Hash", "Calculate an SHA-1 hash code for each file"},
    {"Calculate MD5 Hash", "Calculate an MD5 hash code for each file"},
    {"Calculate MD4 Hash", "Calculate an MD4 hash code for each file"},
    {"Calculate CRC32", "Calculate a CRC32 value for each file"},
    {"Calculate SHA-256 Hash", "Calculate an SHA-256 hash code for each file"},
    {"Calculate SHA-384 Hash", "Calculate an SHA-384 hash code for each file"},
    {"Calculate SHA-512 Hash", "Calculate an SHA-512 hash code for each file"},
};

struct StageBox {
    const char *label;
    const char *tip;
    std::uint32_t bit;
};

// The entries are in display order, not bit order: each carries its own bit, and the ten bits are
// exactly kStageBoxBits. The constructor relies on index 0 being the legal-first bit 0x080 and
// index 8 the legal-after bit 0x100. A doubled && shows a single ampersand in a Qt label.
constexpr StageBox kStageBoxes[10] = {
    {"Use Legal Hash Database(s) 1st",
     "Use a file's calculated hash codes to match an entry in legal databases, before all other stages", 0x080},
    {"Match Header", "Use a file's header (1st 32 bytes) to match an entry in the pattern database", 0x002},
    {"Match Inter-File Pattern",
     "Use the non-zero offset patterns in the pattern database to match each file to a database entry", 0x004},
    {"Match Byte Value Dist. Pattern",
     "Use a file's Byte Value Distribution (BVD) pattern to match an entry in the BVD database", 0x008},
    {"Interpret && Validate",
     "Use the interpreter to increase a file's identification accuracy and validate the file type", 0x020},
    {"Match Hash Code(s)",
     "Use a file's calculated hash codes to match an entry in the ZV Hash database then legal databases", 0x040},
    {"Match File Extension", "Use a file's extension to identify it when all other attempts have failed", 0x010},
    {"Match Fuzzy Pattern", "Use fuzzy patterns to identify it when all other attempts have failed", 0x400},
    {"Match Hash Code(s) Secondary",
     "Use a file's calculated hash codes to match an entry in the ZV Hash database then legal databases, after "
     "the file has already been identified by other means",
     0x100},
    {"Find Floating Headers Secondary",
     "Search for file types, that allow for Floating Headers, contained in the file, after the file has already "
     "been identified by other means",
     0x200},
};

// The box belongs to parent through Qt's parent-child tree, like every widget made on this page,
// so none is deleted by hand.
QCheckBox *Box(const char *label, const char *tip, QWidget *parent) {
    auto *box = new QCheckBox(QString::fromUtf8(label), parent);
    SetTip(box, tip);
    return box;
}

}  // namespace

CZVEnginePage::CZVEnginePage(QWidget *parent) : QWidget(parent) {
    auto *columns = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    auto *depth_group = new QGroupBox(QStringLiteral("Text/BVD Search Depth:"), this);
    auto *depth_layout = new QGridLayout(depth_group);
    const char *depth_labels[3] = {"Disable", "Fast (Text 1K/BVD 1MB)", "Entire File"};
    const char *depth_tips[3] = {"Disable extended scanning of Text and MS BIFF files",
                                 "Limit Text and MS BIFF scanning to the first 32 bytes",
                                 "Allow Text and MS BIFF scanning to search the whole file"};
    // Button ids 0 to 3 equal the DepthChoice values and the depth_ indexes. A QButtonGroup is
    // exclusive by default, so only one depth radio is on at a time.
    auto *depth_buttons = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        depth_[i] = new QRadioButton(QString::fromUtf8(depth_labels[i]), depth_group);
        SetTip(depth_[i], depth_tips[i]);
        depth_layout->addWidget(depth_[i], i, 0, 1, 2);
        depth_buttons->addButton(depth_[i], i);
    }
    depth_[3] = new QRadioButton(QStringLiteral("Custom: (bytes)"), depth_group);
    SetTip(depth_[3], "Limit Text and MS BIFF scanning to the first number of bytes specified");
    depth_buttons->addButton(depth_[3], 3);
    custom_ = new QLineEdit(depth_group);
    custom_->setObjectName(QStringLiteral("customDepth"));
    custom_->setMaxLength(7);
    // Accepts digits only, up to 7, which matches what DigitsValue accepts. Empty text passes the
    // validator and is corrected to 3 at save when Custom is chosen.
    custom_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,7}")), custom_));
    SetTip(custom_, "The number of Bytes to limit the Text, BVD and MS OLE scanning to");
    // The three fixed choices span both grid columns; row 3 places the custom radio and its field
    // side by side.
    depth_layout->addWidget(depth_[3], 3, 0);
    depth_layout->addWidget(custom_, 3, 1);
    left->addWidget(depth_group);

    auto *summary_row = new QHBoxLayout;
    auto *summary_label = new QLabel(QStringLiteral("Number Values Summary Length: (chars)"), this);
    summary_ = new QLineEdit(this);
    summary_->setObjectName(QStringLiteral("summaryLength"));
    summary_->setMaxLength(3);
    // Three digits allow values up to 999; anything below 10 or above 255 is corrected only at
    // save.
    summary_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), summary_));
    summary_->setMaximumWidth(60);
    summary_label->setBuddy(summary_);
    SetTip(summary_, "Limit the Summary of the Number Metadata values to a set number of characters (255 max)");
    summary_row->addWidget(summary_label);
    summary_row->addWidget(summary_);
    left->addLayout(summary_row);

    for (int i = 0; i < 8; ++i) {
        checksums_[i] = Box(kChecksumBoxes[i].label, kChecksumBoxes[i].tip, this);
        left->addWidget(checksums_[i]);
    }
    left->addStretch();

    scan_dir_ = Box("Add Directory sizes",
                    "Add the number of and sizes of Files and Folders within each Folder scanned", this);
    metadata_ = Box("Read Metadata", "Scan files for Metadata after they have been identified", this);
    stream_names_ = Box("Read NTFS ADS Names", "Collect NTFS Alternate Data Stream names as metadata", this);
    owner_ = Box("Read NTFS Owner Name", "Read the NTFS Owner domain\\name as metadata", this);
    read_only_ = Box("Read Only Mode",
                     "Always open files in Read Only Mode, rather than allow Varnix to prevent the disk metadata "
                     "from being changed. This option is required for use with some write blockers that report "
                     "attempts to open files in Read Write Mode.",
                     this);
    replace_crlf_ = Box("Convert CR && LF to periods",
                        "Convert Carriage Return (CR) and Line Feed (LF) characters to a period when displaying "
                        "them as Metadata",
                        this);
    for (QCheckBox *box : {scan_dir_, metadata_, stream_names_, owner_, read_only_, replace_crlf_})
        right->addWidget(box);

    auto *stage_group = new QGroupBox(QStringLiteral("Identification Stages"), this);
    auto *stage_layout = new QVBoxLayout(stage_group);
    // Fills stages_ in table order, so stages_[i] pairs box i with its bit.
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        stages_[i] = {Box(kStageBoxes[i].label, kStageBoxes[i].tip, stage_group), kStageBoxes[i].bit};
        stage_layout->addWidget(stages_[i].first);
    }
    right->addWidget(stage_group);
    right->addStretch();

    // The two legal hash database stages exclude each other.
    QCheckBox *legal_first = stages_[0].first;
    QCheckBox *legal_after = stages_[8].first;
    // Unchecking the other box makes it emit toggled(false), which its own lambda ignores, so the
    // pair cannot call each other endlessly.
    connect(legal_first, &QCheckBox::toggled, this, [legal_after](bool on) {
        if (on) legal_after->setChecked(false);
    });
    connect(legal_after, &QCheckBox::toggled, this, [legal_first](bool on) {
        if (on) legal_first->setChecked(false);
    });

    // Any radio change enables or disables the custom field and reports a change.
    for (QRadioButton *radio : depth_) connect(radio, &QRadioButton::toggled, this, [this] {
            UpdateEnabled();
            emit changed();
        });
    // metadata_ also reaches changed through the loop below; this connection only updates the two
    // boxes that depend on it.
    connect(metadata_, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // textEdited fires only for the user's edits, not for setText, so filling the fields in
    // SetChoices does not report a change.
    for (QLineEdit *edit : {custom_, summary_}) connect(edit, &QLineEdit::textEdited, this, &CZVEnginePage::changed);
    // findChildren searches recursively, so it finds all 24 check boxes, including the stage boxes
    // inside stage_group.
    for (QCheckBox *box : findChildren<QCheckBox *>()) connect(box, &QCheckBox::toggled, this, &CZVEnginePage::changed);

    // Shows the struct's defaults until Load or SetChoices replaces them.
    SetChoices(EngineChoices{});
}

void CZVEnginePage::UpdateEnabled() {
    custom_->setEnabled(depth_[3]->isChecked());
    stream_names_->setEnabled(metadata_->isChecked());
    owner_->setEnabled(metadata_->isChecked());
}

void CZVEnginePage::SetChoices(const EngineChoices &c) {
    // Blocks only this page's own signals, so changed is not emitted while the widgets are filled.
    // The children's toggled signals still run the exclusion and enabling lambdas.
    const QSignalBlocker block(this);
    depth_[static_cast<int>(c.depth)]->setChecked(true);
    custom_->setText(QString::fromStdString(c.custom_depth));
    summary_->setText(QString::fromStdString(c.summary_length));
    // For example, checksums 0x105 checks boxes 0 and 2 and leaves 0x100 for carried_checksums_.
    for (int i = 0; i < 8; ++i) checksums_[i]->setChecked((c.checksums >> i) & 1u);
    carried_checksums_ = c.checksums & ~kChecksumBoxBits;
    scan_dir_->setChecked(c.scan_dir);
    metadata_->setChecked(c.metadata);
    stream_names_->setChecked(c.stream_names);
    owner_->setChecked(c.owner);
    read_only_->setChecked(c.read_only);
    replace_crlf_->setChecked(c.replace_crlf);
    // A stored value never holds both legal stages after expansion; set the
    // later one last so that the exclusion keeps it.
    for (auto &[box, bit] : stages_) box->setChecked(false);
    for (auto &[box, bit] : stages_)
        if (c.stages & bit) box->setChecked(true);
    // For example, stages 0x803 checks only Match Header (0x002), and 0x801 is kept here for
    // Choices.
    carried_stages_ = c.stages & ~kStageBoxBits;
    // Called directly because setChecked on a radio that is already checked emits no toggled
    // signal, so the lambdas would not run.
    UpdateEnabled();
}

EngineChoices CZVEnginePage::Choices() const {
    EngineChoices c;
    // The group keeps at most one radio on; if none is on, the default Entire stays.
    for (int i = 0; i < 4; ++i)
        if (depth_[i]->isChecked()) c.depth = static_cast<DepthChoice>(i);
    // The texts are taken raw; correcting them is left to CheckForSave.
    c.custom_depth = custom_->text().toStdString();
    c.summary_length = summary_->text().toStdString();
    c.checksums = carried_checksums_;
    for (int i = 0; i < 8; ++i)
        if (checksums_[i]->isChecked()) c.checksums |= 1u << i;
    c.scan_dir = scan_dir_->isChecked();
    c.metadata = metadata_->isChecked();
    c.stream_names = stream_names_->isChecked();
    c.owner = owner_->isChecked();
    c.read_only = read_only_->isChecked();
    c.replace_crlf = replace_crlf_->isChecked();
    c.stages = carried_stages_;
    for (const auto &[box, bit] : stages_)
        if (box->isChecked()) c.stages |= bit;
    return c;
}

void CZVEnginePage::Load() { SetChoices(ReadEngineChoices(plat::ReadHive(plat::Hive::CurrentUser))); }

// c is always overwritten with the page's values. Leading zeros alone do not count as a
// correction: "042" leaves c holding "42" and returns true, while the field still shows "042".
bool CZVEnginePage::CheckForSave(EngineChoices &c) {
    c = Choices();
    if (!CorrectEngineChoices(c)) return true;
    // The corrected values are shown before the warning so the user can see what changed, and
    // returning false refuses the save.
    SetChoices(c);
    ShowMessage(this, QMessageBox::Warning, QStringLiteral("Input Error"), QString::fromUtf8(kEngineInputError));
    return false;
}

}  // namespace zv::zvset
