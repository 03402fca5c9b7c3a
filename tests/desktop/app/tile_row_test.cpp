#include <QFrame>
#include <QGridLayout>

#include "app/tile_row.h"
#include "desktop/desktop_test.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// Figure tiles wrap onto more rows rather than pushing a page past a small screen's edge, and stay on one row
// where they fit.
class TileRowTest : public QObject {
    Q_OBJECT

    static QFrame* tile(QWidget* parent, int min_width) {
        auto* t = new QFrame(parent);
        t->setMinimumSize(min_width, 60);
        return t;
    }

    // Where each tile sits in the grid: {row, column}.
    static std::vector<std::pair<int, int>> places(TileRow& row) {
        auto* grid = qobject_cast<QGridLayout*>(row.layout());
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < grid->count(); ++i) {
            int r = 0, c = 0, rs = 0, cs = 0;
            grid->getItemPosition(i, &r, &c, &rs, &cs);
            out.emplace_back(r, c);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private slots:
    void tiles_take_as_many_columns_as_fit() {
        QWidget page;
        TileRow row(&page);
        // Widths as figures make them: the second tile carries the widest amount.
        for (int w : {200, 300, 200, 150, 150})
            row.add_tile(tile(&row, w));
        page.resize(1500, 400);
        page.show();  // a hidden widget hears of a resize only when shown

        struct Case {
            int width;
            int columns;
        };
        // 200+300+200+150+150 and four gaps of 10 = 1040; three columns: 200|300|200 widest per column + 20.
        const Case cases[] = {{1400, 5}, {1040, 5}, {1039, 4}, {900, 4}, {720, 3}, {719, 2}, {510, 2}, {509, 1}};
        for (const auto& c : cases) {
            row.resize(c.width, 200);
            QCOMPARE(row.columns(), c.columns);
        }

        row.resize(720, 200);
        const std::vector<std::pair<int, int>> three = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
        QVERIFY(places(row) == three);
        // Narrow enough for one tile at a time, never narrower than the widest.
        QCOMPARE(row.minimumSizeHint().width(), 300);
        row.resize(1400, 200);
        QVERIFY(places(row) == (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}));
    }
};

TARVELO_DESKTOP_TEST(TileRowTest);

}  // namespace tarvelo::testing

#include "tile_row_test.moc"
