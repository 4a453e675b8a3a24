/*
 * Takes an export from the choice of columns to the opened file. Toggling a chip edits the choice
 * held by ExportSettings; generate() hands that choice to a DatasheetGeneration, whose signals
 * feed the progress label and end in onWritten() or onFailed(). Both call finish() first, so the
 * settings are ready for another run before the outcome is passed on. generatePDF() ties this to a
 * dialog: its button follows the busy signal, failures go to the overlay layer, and success closes
 * the dialog.
 */
#include "app/ui/export_dialog.h"

#include <atkmm/object.h>
#include <giomm/resource.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/button.h>
#include <gtkmm/stylecontext.h>

#include <cstdlib>
#include <utility>

#include "app/core/resource_paths.h"
#include "runtime/services/service_registry.h"
#include "runtime/toolkit/overlay_layer.h"

namespace kivo {
namespace {

constexpr int kMessageBarWidth = 400;
constexpr int kGap = 8;

// Overloads on the column type let the chip template name a column without knowing which
// enumeration it was given.
std::string_view friendlyName(DataTypeBusiness column) {
  return dataTypeFriendlyBusiness(column);
}
std::string_view friendlyName(DataTypeJob column) {
  return dataTypeFriendlyJob(column);
}

template <typename Column>
const auto& allColumns() {
  if constexpr (std::is_same_v<Column, DataTypeBusiness>)
    return kDataTypesBusiness;
  else
    return kDataTypesJob;
}

// The bytes are copied with their explicit size, so the string stays valid after the resource
// bytes are released and does not depend on a closing zero.
std::string logoAsset() {
  try {
    const auto bytes =
        Gio::Resource::lookup_data_global(resources::kPdfLogo, Gio::RESOURCE_LOOKUP_FLAGS_NONE);
    gsize size = 0;
    const auto* data = static_cast<const char*>(bytes->get_data(size));
    return std::string(data, size);
  } catch (const Glib::Error&) {
    // Without the asset the header simply has no logo.
    return {};
  }
}

}  // namespace

template <typename Column>
DataTypeChips<Column>::DataTypeChips(ColumnChoice<Column>& choice) : runtime::WrapBox(kSpacing) {
  set_line_width(ExportSettings::kWidth);
  for (const Column column : allColumns<Column>()) {
    const std::string_view label = friendlyName(column);
    auto* chip =
        Gtk::make_managed<runtime::Chip>(Glib::ustring(label.data(), label.size()),
                                         std::ranges::find(choice, column) != choice.end());
    // The chip lives inside this row, which the choice outlives.
    chip->signal_toggled().connect(
        [&choice, chip, column] { setColumnChosen(choice, column, chip->selected()); });
    // chips_ only refers to the chips: they are managed and freed with the row, so these pointers
    // must not be deleted or kept longer than the row.
    chips_.push_back(chip);
    add(*chip);
  }
}

// The constructor template is defined in this source file, so other files can link against it only
// for the column types instantiated here.
template class DataTypeChips<DataTypeBusiness>;
template class DataTypeChips<DataTypeJob>;

// Only the list that matches documentType is moved into the shared, read-only vector; the other
// one is dropped with the argument. Sharing it lets repeated exports reuse the entries without
// copying them.
ExportSettings::ExportSettings(DatasheetServices services, ExportKind documentType,
                               PdfEntries entries)
    : services_(std::move(services)),
      documentType_(documentType),
      entries_(std::make_shared<const std::vector<Business>>(
          std::move(documentType == ExportKind::businesses ? entries.selectedBusinesses
                                                           : entries.selectedJobs))) {
  get_style_context()->add_class("export-settings");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Lets the widget ask for the height of its content, so the vertical scrollbar is needed only
  // when the dialog cannot give that much.
  set_propagate_natural_height(true);
  set_size_request(kWidth, -1);
  explanation_.set_xalign(0);
  explanation_.set_line_wrap(true);
  box_.pack_start(explanation_, Gtk::PACK_SHRINK);
  // Just one chip row is created, bound to the choice of its kind; the other choice stays empty,
  // and chips() tells the kinds apart by which pointer is set.
  Gtk::Widget* chips = nullptr;
  if (documentType_ == ExportKind::businesses) {
    businessChips_ = std::make_unique<FilterBusinessDataTypeChips>(businessChoice_);
    chips = businessChips_.get();
  } else {
    jobChips_ = std::make_unique<FilterJobDataTypeChips>(jobChoice_);
    chips = jobChips_.get();
  }
  chips->get_style_context()->add_class("export-chips");
  chips->set_margin_top(kGap);
  progress_.set_margin_top(kGap);
  box_.pack_start(*chips, Gtk::PACK_SHRINK);
  // Joined in one group, the buttons exclude each other: activating PDF clears CSV, and format()
  // can decide by looking at CSV alone.
  csvFormat_.join_group(pdfFormat_);
  pdfFormat_.set_active(true);
  formats_.set_spacing(2 * kGap);
  formats_.set_margin_top(kGap);
  formats_.get_style_context()->add_class("export-formats");
  formats_.pack_start(pdfFormat_, Gtk::PACK_SHRINK);
  formats_.pack_start(csvFormat_, Gtk::PACK_SHRINK);
  box_.pack_start(formats_, Gtk::PACK_SHRINK);
  progress_.set_xalign(0);
  progress_.get_style_context()->add_class("export-progress");
  // Keeps the show_all() below from revealing the still empty label; the first progress signal
  // shows it.
  progress_.set_no_show_all(true);
  // Announced when it appears, while the focus stays on the dialog's buttons.
  progress_.get_accessible()->set_role(Atk::ROLE_NOTIFICATION);
  box_.pack_start(progress_, Gtk::PACK_SHRINK);
  add(box_);
  box_.show_all();
}

const std::vector<runtime::Chip*>& ExportSettings::chips() const {
  return businessChips_ ? businessChips_->chips() : jobChips_->chips();
}

ExportFormat ExportSettings::format() const {
  return csvFormat_.get_active() ? ExportFormat::csv : ExportFormat::pdf;
}

// A non-null generation_ is what marks a run as busy, so a second call returns before it can
// replace done_ or the running generation.
void ExportSettings::generate(std::function<void()> done) {
  if (generation_)
    return;
  done_ = std::move(done);
  generation_ = std::make_unique<DatasheetGeneration>(
      services_, DatasheetOrder{.documentType = documentType_,
                                .entries = entries_,
                                .businessColumns = businessChoice_,
                                .jobColumns = jobChoice_,
                                .format = format()});
  // The handlers are connected before start(), so nothing emitted during that call is missed.
  generation_->signal_progress().connect([this](const std::string& text) {
    progress_.set_text(text);
    progress_.show();
  });
  generation_->signal_written().connect(sigc::mem_fun(*this, &ExportSettings::onWritten));
  generation_->signal_failed().connect(sigc::mem_fun(*this, &ExportSettings::onFailed));
  // Sent after generation_ is set, because listeners read generating() to learn the new state.
  busyChanged_.emit();
  generation_->start();
}

// Moving generation_ out makes generating() false before busyChanged_ is emitted, which turns the
// Generate button on again. The idle handler holds the last reference, through a shared_ptr
// because a slot must be copyable, and frees the generation once the current signal has returned.
void ExportSettings::finish() {
  // Freed later: this runs inside one of the generation's own signals.
  Glib::signal_idle().connect_once(
      [generation = std::shared_ptr<DatasheetGeneration>(std::move(generation_))] {});
  progress_.hide();
  busyChanged_.emit();
}

void ExportSettings::onWritten(const std::string& path) {
  finish();
  // Looked up while the dialog is still on the layer.
  runtime::OverlayLayer* layer = runtime::OverlayLayer::of(*this);
  // The printer may be absent; the file is then left written but unopened, and the export still
  // counts as done.
  if (services_.printer)
    services_.printer->openWithDefault(path);
  // The callback may close the dialog around this widget, so the code after it uses the local
  // `layer` and `path` and no members.
  if (done_)
    done_();
  // Once the focus is back where the export started: what a sighted user
  // learns from the viewer opening the file.
  if (layer != nullptr)
    layer->announce("Exported " + Glib::path_get_basename(path));
}

// Finishing first means the progress text is gone and a new run is possible by the time the
// message appears.
void ExportSettings::onFailed(const std::string& text) {
  finish();
  failed_.emit(text);
}

// getenv() gives null when KIVO_FONT_SERVICE is unset, and that null is passed on as it is,
// together with the session's API address.
DatasheetServices sessionDatasheetServices(const Session& session) {
  return {.api = &session.api(),
          .printer = runtime::ServiceRegistry::instance().get<runtime::DatasheetPrinter>(),
          .fontService = resolveFontService(std::getenv("KIVO_FONT_SERVICE"), session.apiAddress),
          .logoSvg = logoAsset()};
}

runtime::Dialog* generatePDF(Gtk::Widget& screen, ExportKind documentType, PdfEntries entries,
                             DatasheetServices services) {
  // Without an overlay layer there is nowhere to show the dialog: the result is null, nothing is
  // exported, and callers must allow for it.
  runtime::OverlayLayer* layer = runtime::OverlayLayer::of(screen);
  if (layer == nullptr)
    return nullptr;
  auto dialog = std::make_unique<runtime::Dialog>("Export Settings");
  auto* settings =
      Gtk::make_managed<ExportSettings>(std::move(services), documentType, std::move(entries));
  dialog->set_content(*settings);
  dialog->add_button("Cancel");
  // The plain pointer is taken before ownership moves to the layer, so that the button's callback
  // can close the dialog later.
  runtime::Dialog* shown = dialog.get();
  // The dialog must stay open after the press because it holds the generation: closing it at once
  // would stop the export. It closes through the callback given to generate(), which runs only on
  // success.
  Gtk::Button& generate = dialog->add_button(
      "Generate", [settings, shown] { settings->generate([shown] { shown->close(); }); },
      runtime::Dialog::AfterAction::stay_open);
  // The dialog owns the settings and the button; both go together.
  settings->signal_busy_changed().connect(
      [settings, &generate] { generate.set_sensitive(!settings->generating()); });
  settings->signal_failed().connect(
      [layer](const std::string& text) { layer->show_message(text, kMessageBarWidth); });
  return &layer->present(std::move(dialog));
}

}  // namespace kivo
