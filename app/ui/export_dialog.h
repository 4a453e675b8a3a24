#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/widget.h>

#include <memory>
#include <vector>

#include "app/core/datasheet_generation.h"
#include "app/core/export_columns.h"
#include "app/core/session.h"
#include "runtime/toolkit/chip.h"
#include "runtime/toolkit/dialog.h"
#include "runtime/toolkit/wrap_box.h"

namespace kivo {

// A row of chips, one per column of the enumeration in declaration order,
// each selected while its column is in `choice`; toggling a chip adds or
// removes its column at once. `choice` must outlive the row.
template <typename Column>
class DataTypeChips : public runtime::WrapBox {
 public:
  static constexpr int kSpacing = 6;

  explicit DataTypeChips(ColumnChoice<Column>& choice);
  [[nodiscard]] const std::vector<runtime::Chip*>& chips() const { return chips_; }

 private:
  std::vector<runtime::Chip*> chips_;
};

using FilterBusinessDataTypeChips = DataTypeChips<DataTypeBusiness>;
using FilterJobDataTypeChips = DataTypeChips<DataTypeJob>;

// The entries of an export: a business datasheet reads `selectedBusinesses`,
// a job listing datasheet `selectedJobs`.
struct PdfEntries {
  std::vector<Business> selectedBusinesses{};
  std::vector<Business> selectedJobs{};
};

// The content of "Export Settings": the explanation, the chips of the
// export's kind, the choice of file ("PDF datasheet" at first, or
// "Spreadsheet (CSV)", a radio group reached by Tab and moved by the arrow
// keys) and, while a file is being made, how far it has come.
// It owns the choice (empty at first) and the generation, so closing the
// dialog drops both and stops the generation without a file.
class ExportSettings : public Gtk::ScrolledWindow {
 public:
  static constexpr int kWidth = 400;

  ExportSettings(DatasheetServices services, ExportKind documentType, PdfEntries entries);

  // Starts a file of the chosen format from the chips' choice; does nothing
  // while one is being made. `done` runs once it has been written and handed
  // to the desktop's program for it.
  void generate(std::function<void()> done);

  [[nodiscard]] bool generating() const { return generation_ != nullptr; }
  [[nodiscard]] const Gtk::Label& progress() const { return progress_; }
  [[nodiscard]] const ColumnChoice<DataTypeBusiness>& businessChoice() const {
    return businessChoice_;
  }
  [[nodiscard]] const ColumnChoice<DataTypeJob>& jobChoice() const { return jobChoice_; }
  [[nodiscard]] const std::vector<runtime::Chip*>& chips() const;
  [[nodiscard]] ExportFormat format() const;
  [[nodiscard]] Gtk::RadioButton& pdfFormat() { return pdfFormat_; }
  [[nodiscard]] Gtk::RadioButton& csvFormat() { return csvFormat_; }
  // Emitted with the text of the message bar when a datasheet failed.
  sigc::signal<void(const std::string&)>& signal_failed() { return failed_; }
  // Emitted when a datasheet starts or ends.
  sigc::signal<void()>& signal_busy_changed() { return busyChanged_; }

 private:
  void onWritten(const std::string& path);
  void onFailed(const std::string& text);
  void finish();

  DatasheetServices services_;
  ExportKind documentType_;
  // The entries of the export's kind, shared with each generation.
  std::shared_ptr<const std::vector<Business>> entries_;
  ColumnChoice<DataTypeBusiness> businessChoice_;
  ColumnChoice<DataTypeJob> jobChoice_;
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label explanation_{"Data columns you want to export:"};
  std::unique_ptr<FilterBusinessDataTypeChips> businessChips_;
  std::unique_ptr<FilterJobDataTypeChips> jobChips_;
  Gtk::Box formats_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::RadioButton pdfFormat_{"PDF datasheet"};
  Gtk::RadioButton csvFormat_{"Spreadsheet (CSV)"};
  Gtk::Label progress_;
  std::unique_ptr<DatasheetGeneration> generation_;
  std::function<void()> done_;
  sigc::signal<void(const std::string&)> failed_;
  sigc::signal<void()> busyChanged_;
};

// The services of `session`: its server, the printing plug-in, the font
// service and the logo asset. `session` outlives them.
DatasheetServices sessionDatasheetServices(const Session& session);

// Opens "Export Settings" over `screen` for `documentType` and returns at
// once. "Generate" writes the
// datasheet or the spreadsheet, opens it with the desktop's program for it
// and closes the dialog; a
// failure shows a message bar and leaves the dialog open. "Cancel", Escape
// or a click beside the dialog closes it and stops a datasheet under way.
runtime::Dialog* generatePDF(Gtk::Widget& screen, ExportKind documentType, PdfEntries entries,
                             DatasheetServices services);

}  // namespace kivo
