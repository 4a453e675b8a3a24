#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/label.h>

#include <optional>
#include <vector>

#include "app/core/form_checks.h"
#include "app/core/records.h"
#include "app/pages/form_screen.h"
#include "app/ui/request_state_view.h"
#include "runtime/toolkit/dropdown.h"
#include "runtime/toolkit/text_field.h"
#include "runtime/toolkit/wrap_box.h"

namespace kivo {

// The business names of the listing form's picker in the order it offers them:
// by name, character code by character code (capitals before small letters);
// names that are equal keep the server's order.
std::vector<BusinessName> sortedBusinessNames(std::vector<BusinessName> names);

// The administrator's form for a new job listing (`inputJobListing` absent) or an
// existing one; `inputBusiness` is the offering business when it is known. The
// form first loads the names of all businesses for its business picker (with a
// loading indicator, a message with "Retry", or an error text meanwhile). A
// saved listing lands on a fresh home screen on the job listings page.
class CreateEditJobListing : public FormScreen {
 public:
  static constexpr std::size_t kMaxNameLength = 40;
  static constexpr std::size_t kMaxDescriptionLength = 500;

  CreateEditJobListing(std::optional<JobListing> inputJobListing,
                       std::optional<Business> inputBusiness, FormServices services);

  [[nodiscard]] const JobListing& workingCopy() const { return listing_; }
  [[nodiscard]] const Glib::ustring& businessName() const { return businessName_; }
  [[nodiscard]] const std::vector<BusinessName>& businessNames() const { return businessNames_; }
  [[nodiscard]] const Request<std::vector<BusinessName>>& getBusinessNameMapping() const {
    return getBusinessNameMapping_;
  }

  [[nodiscard]] runtime::Dropdown& businessPicker() { return businessPicker_; }
  [[nodiscard]] runtime::Dropdown& jobTypePicker() { return jobTypePicker_; }
  [[nodiscard]] runtime::Dropdown& offerTypePicker() { return offerTypePicker_; }
  [[nodiscard]] runtime::TextField& nameField() { return _nameController; }
  [[nodiscard]] runtime::TextField& descriptionField() { return _descriptionController; }
  [[nodiscard]] runtime::TextField& wageField() { return _wageController; }
  [[nodiscard]] runtime::TextField& linkField() { return _linkController; }
  [[nodiscard]] runtime::MessagePanel& messagePanel() { return requestState_.messagePanel(); }
  [[nodiscard]] Gtk::Label& errorLabel() { return requestState_.errorText(); }
  [[nodiscard]] runtime::LoadingIndicator& loadingIndicator() { return requestState_.loading(); }

 private:
  void _save() override;
  void _saveListing();
  // Shows each field's message; whether every field passed.
  bool _showFieldMessages(const form_checks::ListingFormMessages& messages);
  void _onWidthChanged(int width) override;
  void _watchBusinessNames(Request<std::vector<BusinessName>> request);
  void _onBusinessNamesCompleted();
  void _showRequestState();
  void _fillBusinessPicker();
  void _connectFields();
  void _redraw();

  std::optional<JobListing> inputJobListing_;
  std::optional<Business> inputBusiness_;
  JobListing listing_;
  Glib::ustring businessName_;
  Request<std::vector<BusinessName>> getBusinessNameMapping_;
  // A repeated request while it runs; it becomes the mapping once it completes.
  Request<std::vector<BusinessName>> retryRequest_;
  sigc::connection namesCompleted_;
  std::vector<BusinessName> businessNames_;
  std::optional<Glib::ustring> typeError_;
  std::optional<Glib::ustring> offerError_;
  std::optional<Glib::ustring> businessError_;

  RequestStateView requestState_;
  runtime::Dropdown businessPicker_{"Offering Business"};
  runtime::WrapBox typeRow_;
  runtime::Dropdown jobTypePicker_{"Job Type"};
  runtime::Dropdown offerTypePicker_{"Offer Type"};
  runtime::TextField _nameController{"Job Listing Name (required)"};
  runtime::TextField _descriptionController{"Job Listing Description (required)",
                                            runtime::TextField::Lines::several};
  runtime::TextField _wageController{"Wage Information"};
  runtime::TextField _linkController{"Additional Information Link"};
  Gtk::Label& businessLine_;
  Gtk::Label& descriptionLine_;
};

}  // namespace kivo
