#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QTreeView;

namespace tarvelo::ui {

class BarcodePreview;
class LabelProductsModel;

// "Product barcodes": every stocked product with its code, a preview of the bars, in-store codes for those
// without one, shelf labels on the receipt printer and a printed code list.
class BarcodeWindow : public QDialog {
    Q_OBJECT
public:
    explicit BarcodeWindow(QWidget* parent = nullptr);

    LabelProductsModel* model() const { return m_model; }
    QTreeView* list() const { return m_list; }
    BarcodePreview* preview() const { return m_preview; }

    void _generate_missing();
    void _print_labels();
    void _print_code_list();
    void _show_preview();

private:
    // Reads the list again (new codes show) with the same products selected.
    void reload_keeping_selection();

    LabelProductsModel* m_model;
    QLineEdit* m_filter;
    QTreeView* m_list;
    QLabel* m_name;
    BarcodePreview* m_preview;
    QLabel* m_price;
};

// Opens the window over the given widget; it deletes itself when closed.
void open_barcode_window(QWidget* parent);

}  // namespace tarvelo::ui
