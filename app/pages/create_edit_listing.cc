#include "app/pages/create_edit_listing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "app/core/api_logic.h"
#include "app/core/detail_texts.h"
#include "app/core/form_checks.h"
#include "app/core/reply_text.h"
#include "app/core/web_address.h"
#include "app/ui/app_icons.h"

namespace kivo {

namespace {

constexpr const char* kNewName = "Job Listing";
constexpr const char* kNewDescription = "Add details about the job below.";
constexpr const char* kNoBusinessName = "Offering business";
constexpr int kTypeRowSpacing = 8;

Glib::ustring titleFor(const std::optional<JobListing>& inputJobListing) {
  if (!inputJobListing)
    return "Add New Job Listing";
  return "Edit " + inputJobListing->name;
}

// A new listing starts with a placeholder name and description. A given inputBusiness overrides
// the business id the listing came with; without one, an existing listing keeps its own.
JobListing startingCopy(const std::optional<JobListing>& inputJobListing,
                        const std::optional<Business>& inputBusiness) {
  JobListing listing = inputJobListing
                           ? JobListing::copy(*inputJobListing)
                           : JobListing{.name = kNewName, .description = kNewDescription};
  if (inputBusiness)
    listing.businessId = inputBusiness->id;
  return listing;
}

}  // namespace

std::vector<BusinessName> sortedBusinessNames(std::vector<BusinessName> names) {
  // UTF-8 compared byte by byte orders by code point.
  std::stable_sort(names.begin(), names.end(),
                   [](const BusinessName& a, const BusinessName& b) { return a.name < b.name; });
  return names;
}

// From listing_ on, the initialisers read the members, because the parameters have been moved from
// by then; the members must stay declared in that order.
CreateEditJobListing::CreateEditJobListing(std::optional<JobListing> inputJobListing,
                                           std::optional<Business> inputBusiness,
                                           FormServices formServices)
    : FormScreen(titleFor(inputJobListing), std::move(formServices), HomePage::jobs),
      inputJobListing_(std::move(inputJobListing)),
      inputBusiness_(std::move(inputBusiness)),
      listing_(startingCopy(inputJobListing_, inputBusiness_)),
      businessName_(inputBusiness_ ? inputBusiness_->name.value_or("") : kNoBusinessName),
      requestState_({.errorWording = loadErrorText,
                     .errorStyleClass = "form-load-error",
                     .centredError = false},
                    [this] { _watchBusinessNames(services().api.fetchBusinessNames()); }),
      typeRow_(kTypeRowSpacing),
      businessLine_(header().addLine("form-header-business")),
      descriptionLine_(header().addLine("form-header-subtitle")) {
  // For a new listing these two fields stay empty and the placeholders show in the header alone,
  // so the check at Save sees what was typed and not the placeholders.
  if (inputJobListing_) {
    _nameController.set_text(listing_.name);
    _descriptionController.set_text(listing_.description);
  }
  _wageController.set_text(listing_.wage.value_or(""));
  _linkController.set_text(websiteDisplayText(listing_.link.value_or("")));
  _nameController.set_max_length(kMaxNameLength);
  _descriptionController.set_max_length(kMaxDescriptionLength);
  _linkController.set_input_purpose(Gtk::INPUT_PURPOSE_URL);
  _linkController.set_autocorrect(false);

  fillEnumPicker(jobTypePicker_, kJobTypes, jobTypeLabel, listing_.type);
  fillEnumPicker(offerTypePicker_, kOfferTypes, offerTypeLabel, listing_.offerType);
  typeRow_.add(jobTypePicker_);
  typeRow_.add(offerTypePicker_);
  jobTypePicker_.show();
  offerTypePicker_.show();

  _addToCard(businessPicker_);
  _addToCard(typeRow_);
  _addField(_nameController);
  _addField(_descriptionController);
  _addField(_wageController);
  _addField(_linkController);

  _connectFields();
  _redraw();
  _watchBusinessNames(services().api.fetchBusinessNames());
}

void CreateEditJobListing::_connectFields() {
  // The index counts entries of businessNames_, so the picker has to be refilled whenever that
  // list changes; at() throws on an index outside it.
  businessPicker_.signal_chosen().connect([this](std::size_t index) {
    const BusinessName& chosen = businessNames_.at(index);
    listing_.businessId = chosen.id;
    businessName_ = chosen.name;
    businessError_.reset();
    _redraw();
  });
  jobTypePicker_.signal_chosen().connect([this](std::size_t index) {
    listing_.type = kJobTypes.at(index);
    typeError_.reset();
    _redraw();
  });
  offerTypePicker_.signal_chosen().connect([this](std::size_t index) {
    listing_.offerType = kOfferTypes.at(index);
    typeError_.reset();
    offerError_.reset();
    _redraw();
  });
  _nameController.signal_edited().connect([this] {
    listing_.name = _nameController.text().raw();
    _redraw();
  });
  _descriptionController.signal_edited().connect([this] {
    listing_.description = _descriptionController.text().raw();
    _redraw();
  });
  _wageController.signal_edited().connect([this] {
    listing_.wage = _wageController.text().raw();
    _redraw();
  });
  // No _redraw here, since the header does not show the link.
  _linkController.signal_edited().connect(
      [this] { listing_.link = linkFromField(_linkController.text().raw()); });
}

// The first request becomes the mapping at once, so _showRequestState has one to read. A repeated
// request waits in retryRequest_ while the mapping still holds the failed one, which keeps the old
// message up. Disconnecting first means that a request replaced by a newer one no longer reports
// here.
void CreateEditJobListing::_watchBusinessNames(Request<std::vector<BusinessName>> request) {
  namesCompleted_.disconnect();
  retryRequest_ = std::move(request);
  if (!getBusinessNameMapping_)
    getBusinessNameMapping_ = retryRequest_;
  namesCompleted_ = retryRequest_->signal_completed().connect(
      sigc::mem_fun(*this, &CreateEditJobListing::_onBusinessNamesCompleted));
  _showRequestState();
}

// Promotes the finished request to the mapping and empties retryRequest_, for the first load as
// well as for a retry. On failure the names and the picker stay as they were, and
// _showRequestState settles what is shown.
void CreateEditJobListing::_onBusinessNamesCompleted() {
  namesCompleted_.disconnect();
  getBusinessNameMapping_ = std::exchange(retryRequest_, nullptr);
  requestState_.retryHandedOver();
  if (const auto* names = getBusinessNameMapping_->result().data()) {
    businessNames_ = sortedBusinessNames(*names);
    _fillBusinessPicker();
  }
  _showRequestState();
}

void CreateEditJobListing::_showRequestState() {
  // The message and "Retry" stay until a repeated request has completed.
  if (Gtk::Widget* standIn = requestState_.standIn(*getBusinessNameMapping_))
    _showInstead(*standIn);
  else
    _showForm();
}

void CreateEditJobListing::_fillBusinessPicker() {
  std::vector<Glib::ustring> labels;
  std::optional<std::size_t> chosen;
  for (const BusinessName& entry : businessNames_) {
    // The size is read before this entry's label is added, so it is the entry's own index: a match
    // on the third entry finds two labels and gives 2. The first match wins, and without one the
    // picker gets no selection.
    if (!chosen && listing_.businessId == entry.id)
      chosen = labels.size();
    labels.emplace_back(entry.name);
  }
  businessPicker_.set_entries(labels);
  businessPicker_.set_selected(chosen);
}

void CreateEditJobListing::_onWidthChanged(int width) {
  // Rounded down, so a picker never asks for more than the computed width: 187.6 becomes 187.
  const int pickerWidth = static_cast<int>(std::floor(calculateDropdownWidth(width)));
  jobTypePicker_.set_size_request(pickerWidth, -1);
  offerTypePicker_.set_size_request(pickerWidth, -1);
}

void CreateEditJobListing::_redraw() {
  header().setTitle(listing_.name);
  businessLine_.set_text(businessName_);
  descriptionLine_.set_text(listing_.description);
  // This runs on every keystroke in the name field and relies on setLogo to leave an unchanged
  // address alone. Until a type is chosen, the icon is that of JobType::other.
  header().setLogo(listing_.businessId ? logoAddress(services().apiAddress, *listing_.businessId)
                                       : std::string(),
                   jobTypeIcon(listing_.type.value_or(JobType::other)));
  businessPicker_.set_error_text(businessError_);
  jobTypePicker_.set_error_text(typeError_);
  offerTypePicker_.set_error_text(offerError_ ? offerError_ : typeError_);
}

void CreateEditJobListing::_save() {
  _saveListing();
}

void CreateEditJobListing::_saveListing() {
  const form_checks::ListingFormMessages messages = form_checks::checkListingForm({
      .name = _nameController.text().raw(),
      .description = _descriptionController.text().raw(),
      .link = _linkController.text().raw(),
      .hasBusiness = listing_.businessId.has_value(),
      .hasJobType = listing_.type.has_value(),
      .hasOfferType = listing_.offerType.has_value(),
  });
  // A missing choice is shown under its picker, without the bar; a message
  // already shown stays until that picker gets a choice.
  if (messages.business || messages.jobType || messages.offerType) {
    if (messages.jobType)
      typeError_ = messages.jobType;
    if (messages.business)
      businessError_ = messages.business;
    if (messages.offerType)
      offerError_ = messages.offerType;
    _redraw();
    // The text fields are checked in the same round, so the user sees their messages together with
    // those of the pickers. The result does not matter here, as the save stops either way.
    _showFieldMessages(messages);
    return;
  }
  typeError_.reset();
  businessError_.reset();
  _redraw();
  if (!_showFieldMessages(messages)) {
    _showCheckFailed();
    return;
  }
  _send(inputJobListing_ ? services().api.editListing(listing_)
                         : services().api.createListing(listing_));
}

// Goes through all three fields without stopping at the first failure. The choices are not covered
// here; _saveListing puts their messages under the pickers.
bool CreateEditJobListing::_showFieldMessages(const form_checks::ListingFormMessages& messages) {
  bool passed = true;
  showCheck(_nameController, messages.name, passed);
  showCheck(_descriptionController, messages.description, passed);
  showCheck(_linkController, messages.link, passed);
  return passed;
}

}  // namespace kivo
