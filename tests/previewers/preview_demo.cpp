// A window like the finder's: a list of the files named on the command line
// above a preview pane, split by a 3-pixel bar. Selecting a row previews the
// file through the preview host, with its format number given after a comma
// ("file.bin,0"; 0 when left out).
//
//   zvpreview_demo [--split N] [--select ROW] FILE[,FORMAT]...
#include <QApplication>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>
#include <cstring>

#include "gui/zvfind/preview_host.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Varnix File Find");
    auto *layout = new QVBoxLayout(&window);
    auto *splitter = new QSplitter(Qt::Vertical, &window);
    auto *list = new QListWidget(splitter);
    auto *pane = new zv::find::PreviewPane(splitter);
    splitter->addWidget(list);
    splitter->addWidget(pane);
    layout->addWidget(splitter);
    zv::find::PreviewHost host(pane);
    host.Attach(&window, splitter);

    int split = -1, select = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--split") == 0 && i + 1 < argc) {
            split = std::atoi(argv[++i]);
            continue;
        }
        if (std::strcmp(argv[i], "--select") == 0 && i + 1 < argc) {
            select = std::atoi(argv[++i]);
            continue;
        }
        QString arg = QString::fromLocal8Bit(argv[i]);
        int format = 0;
        const int comma = arg.lastIndexOf(',');
        if (comma > 0) {
            format = arg.mid(comma + 1).toInt();
            arg = arg.left(comma);
        }
        auto *item = new QListWidgetItem(arg + "    (format " + QString::number(format) + ")", list);
        item->setData(Qt::UserRole, QByteArray(arg.toLocal8Bit()));
        item->setData(Qt::UserRole + 1, format);
    }
    QObject::connect(list, &QListWidget::currentRowChanged, [&](int row) {
        QListWidgetItem *item = list->item(row);
        if (!item) return;
        host.Show(item->data(Qt::UserRole).toByteArray().toStdString(), item->data(Qt::UserRole + 1).toInt());
    });
    window.resize(1000, 700);
    window.show();
    if (split > 0) splitter->setSizes({split, 660 - split});
    list->setCurrentRow(select);
    const int result = app.exec();
    host.SetSuppressed(true);
    return result;
}
