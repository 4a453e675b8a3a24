#include "app/pages/create_edit_business.h"

#include <memory>
#include <vector>

#include "app/core/detail_texts.h"
#include "app/core/form_checks.h"
#include "app/core/phone_formatter.h"
#include "app/core/text_trim.h"
#include "app/core/web_address.h"
#include "app/ui/app_icons.h"

namespace kivo {

namespace {

constexpr const char* kNewName = "Business";
constexpr const char* kNewDescription = "Add details about the business below.";

Glib::ustring titleFor(const std::optional<Business>& inputBusiness) {
  if (!inputBusiness)
    return "Add New Business";
  return "Edit " + inputBusiness->name.value_or("");
}

// The working copy a form starts from: the business to edit with its type (the
// copy leaves the type out), or a new one whose texts stand in the header.
Business startingCopy(const std::optional<Business>& inputBusiness) {
  if (!inputBusiness)
    return Business{.id = 0, .name = kNewName, .description = kNewDescription, .locationName = ""};
  Business copy = Business::copy(*inputBusiness);
  copy.type = inputBusiness->type;
  return copy;
}

std::optional<std::string> trimmedOrNone(const Glib::ustring& text) {
  std::string trimmed = trimWhiteSpace(text.raw());
  if (trimmed.empty())
    return std::nullopt;
  return trimmed;
}

void showCheck(runtime::TextField& field, const std::optional<std::string>& message, bool& passed) {
  field.set_error_text(message ? std::optional<Glib::ustring>(*message) : std::nullopt);
  passed = passed && !message;
}

}  // namespace

CreateEditBusiness::CreateEditBusiness(std::optional<Business> inputBusiness,
                                       FormServices formServices)
    : FormScreen(titleFor(inputBusiness), std::move(formServices), 0),
      inputBusiness_(std::move(inputBusiness)),
      business_(startingCopy(inputBusiness_)),
      subtitle_(header().addLine("form-header-subtitle")) {
  if (inputBusiness_) {
    _nameController.set_text(business_.name.value_or(""));
    _descriptionController.set_text(business_.description.value_or(""));
  }
  _websiteController.set_text(websiteDisplayText(business_.website.value_or("")));
  _contactNameController.set_text(business_.contactName.value_or(""));
  _contactPhoneController.set_text(business_.contactPhone.value_or(""));
  _contactEmailController.set_text(business_.contactEmail.value_or(""));
  _notesController.set_text(business_.notes.value_or(""));
  _locationNameController.set_text(business_.locationName);
  _locationAddressController.set_text(business_.locationAddress.value_or(""));

  _nameController.set_max_length(kMaxNameLength);
  _descriptionController.set_max_length(kMaxDescriptionLength);
  _notesController.set_max_length(kMaxNotesLength);
  _websiteController.set_input_purpose(Gtk::INPUT_PURPOSE_URL);
  _websiteController.set_autocorrect(false);
  _contactPhoneController.set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  _contactPhoneController.set_formatter(std::make_shared<PhoneFormatter>());
  _contactEmailController.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  _contactEmailController.set_autocorrect(false);

  std::vector<Glib::ustring> typeLabels;
  for (BusinessType type : kBusinessTypes)
    typeLabels.emplace_back(std::string(businessTypeLabel(type)));
  typePicker_.set_entries(typeLabels);
  if (business_.type)
    typePicker_.set_selected(static_cast<std::size_t>(*business_.type));

  _addField(_nameController);
  _addField(_descriptionController);
  _addField(_websiteController);
  _addToCard(typePicker_);
  _addField(_contactNameController);
  _addField(_contactPhoneController);
  _addField(_contactEmailController);
  _addField(_locationNameController);
  _addField(_locationAddressController);
  _addField(_notesController);
  _connectFields();
  _redraw();
  _showForm();
}

void CreateEditBusiness::_connectFields() {
  _nameController.signal_edited().connect([this] {
    business_.name = _nameController.text().raw();
    _redraw();
  });
  _descriptionController.signal_edited().connect([this] {
    business_.description = _descriptionController.text().raw();
    _redraw();
  });
  _websiteController.signal_edited().connect([this] {
    business_.website = websiteFromField(_websiteController.text().raw());
    _redraw();
  });
  typePicker_.signal_chosen().connect([this](std::size_t index) {
    business_.type = kBusinessTypes.at(index);
    typeError_.reset();
    _redraw();
  });
  // The two contact methods check each other through the working copy.
  _contactPhoneController.signal_edited().connect(
      [this] { business_.contactPhone = trimmedOrNone(_contactPhoneController.text()); });
  _contactEmailController.signal_edited().connect(
      [this] { business_.contactEmail = trimmedOrNone(_contactEmailController.text()); });
  _locationNameController.signal_edited().connect([this] {
    business_.locationName = trimWhiteSpace(_locationNameController.text().raw());
    _redraw();
  });
  _locationAddressController.signal_edited().connect([this] {
    business_.locationAddress = _locationAddressController.text().raw();
    _redraw();
  });
}

void CreateEditBusiness::_redraw() {
  header().setTitle(business_.name.value_or(""));
  subtitle_.set_text(business_.description.value_or(""));
  header().setLogo(websiteLogoAddress(services().apiAddress, business_.website),
                   businessTypeIcon(business_.type.value_or(BusinessType::other)));
  typePicker_.set_error_text(typeError_);
}

void CreateEditBusiness::_save() {
  _saveBusiness();
}

void CreateEditBusiness::_saveBusiness() {
  if (!business_.type) {
    typeError_ = kTypeRequired;
    _redraw();
    _checkFields();
    return;
  }
  typeError_.reset();
  _redraw();
  if (!_checkFields()) {
    _showCheckFailed();
    return;
  }
  business_.contactName = _contactNameController.text().raw();
  business_.notes = trimmedOrNone(_notesController.text());
  _send(inputBusiness_ ? services().api.editBusiness(business_)
                       : services().api.createBusiness(business_));
}

bool CreateEditBusiness::_checkFields() {
  using form_checks::Blank;
  using form_checks::required;
  bool passed = true;
  showCheck(_nameController,
            required(_nameController.text().raw(), "Name is required", Blank::fails), passed);
  showCheck(_descriptionController,
            required(_descriptionController.text().raw(), "Description is required", Blank::fails),
            passed);
  showCheck(_websiteController, form_checks::website(_websiteController.text().raw()), passed);
  showCheck(_contactNameController,
            required(_contactNameController.text().raw(), "Contact name is required", Blank::fails),
            passed);
  showCheck(_contactPhoneController,
            form_checks::contactPhone(_contactPhoneController.text().raw(),
                                      business_.contactEmail.has_value()),
            passed);
  showCheck(_contactEmailController,
            form_checks::contactEmail(_contactEmailController.text().raw(),
                                      business_.contactPhone.has_value()),
            passed);
  showCheck(
      _locationNameController,
      required(_locationNameController.text().raw(), "Location name is required", Blank::fails),
      passed);
  showCheck(_locationAddressController,
            required(_locationAddressController.text().raw(), "Location Address is required",
                     Blank::fails),
            passed);
  return passed;
}

}  // namespace kivo
