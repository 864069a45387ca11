// The "Advanced" page: the engine's stages, digests, metadata options,
// search depth, summary length and read-only mode.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <utility>

#include "gui/zvset/engine_choices.h"

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace zv::zvset {

class CZVEnginePage : public QWidget {
    Q_OBJECT
public:
    explicit CZVEnginePage(QWidget *parent = nullptr);

    // Defaults, then the Engine key of the current user's settings.
    void Load();
    // Makes the corrections of a save; false (after telling the user, with
    // the corrected values shown) when there were any, which refuses the save.
    bool CheckForSave(EngineChoices &choices);

    EngineChoices Choices() const;
    void SetChoices(const EngineChoices &choices);

signals:
    void changed();

private:
    void UpdateEnabled();
    QRadioButton *depth_[4] = {};
    QLineEdit *custom_ = nullptr;
    QLineEdit *summary_ = nullptr;
    std::array<QCheckBox *, 8> checksums_{};
    QCheckBox *scan_dir_ = nullptr;
    QCheckBox *metadata_ = nullptr;
    QCheckBox *stream_names_ = nullptr;
    QCheckBox *owner_ = nullptr;
    QCheckBox *read_only_ = nullptr;
    QCheckBox *replace_crlf_ = nullptr;
    std::array<std::pair<QCheckBox *, std::uint32_t>, 10> stages_{};
    std::uint32_t carried_stages_ = 0;     // bits of the stored value without a box
    std::uint32_t carried_checksums_ = 0;
};

}  // namespace zv::zvset
