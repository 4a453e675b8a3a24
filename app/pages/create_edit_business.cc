/*
 * Shows the form for adding or editing a business and sends the result to the server. Edits flow
 * from the fields into a working copy, business_, from which _redraw fills the header with name,
 * description and logo. Contact name and notes are the exception: they are not shown in the header
 * and enter the copy when saving. A save checks the fields' current texts, shows the messages, and
 * sends the copy only if nothing was reported. Whether a business was passed in decides between
 * creating and editing.
 */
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
  // The new business gets id 0 and placeholder texts for the header. Its type stays unset, which
  // the check on saving reports until one is picked.
  if (!inputBusiness)
    return Business{.id = 0, .name = kNewName, .description = kNewDescription, .locationName = ""};
  Business copy = Business::copy(*inputBusiness);
  copy.type = inputBusiness->type;
  return copy;
}

// Makes blank input count as absent: " 555 " becomes "555", while "" and "   " become nullopt. The
// has_value() tests in _saveBusiness depend on this for phone and email.
std::optional<std::string> trimmedOrNone(const Glib::ustring& text) {
  std::string trimmed = trimWhiteSpace(text.raw());
  if (trimmed.empty())
    return std::nullopt;
  return trimmed;
}

}  // namespace

// The title is built before the parameter is moved from. After that, the working copy has to read
// inputBusiness_, which must therefore be initialised before business_.
CreateEditBusiness::CreateEditBusiness(std::optional<Business> inputBusiness,
                                       FormServices formServices)
    : FormScreen(titleFor(inputBusiness), std::move(formServices), HomePage::businesses),
      inputBusiness_(std::move(inputBusiness)),
      business_(startingCopy(inputBusiness_)),
      subtitle_(header().addLine("form-header-subtitle")) {
  // For a new business these two fields stay empty although the copy holds placeholder texts;
  // otherwise "Business" would be checked as if the user had typed it.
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

  fillEnumPicker(typePicker_, kBusinessTypes, businessTypeLabel, business_.type);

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
  // Comes after the fields are filled, so the starting values do not run through the handlers and
  // rewrite the working copy.
  _connectFields();
  _redraw();
  _showForm();
}

// Each handler updates its part of the working copy first and then redraws where the header or the
// picker's error can change. Phone and email appear in neither, so they skip the redraw.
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
    // The index is a position in kBusinessTypes, the same list the picker was filled from; at()
    // throws if it lies outside.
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
  // The logo address follows the website as it is typed. The icon passed beside it comes from the
  // type, or from BusinessType::other while none is chosen.
  header().setLogo(websiteLogoAddress(services().apiAddress, business_.website),
                   businessTypeIcon(business_.type.value_or(BusinessType::other)));
  typePicker_.set_error_text(typeError_);
}

void CreateEditBusiness::_save() {
  _saveBusiness();
}

// The texts come straight from the fields, but the presence of type, phone and email comes from
// the working copy, so their handlers must have kept it current.
void CreateEditBusiness::_saveBusiness() {
  const form_checks::BusinessFormMessages messages = form_checks::checkBusinessForm({
      .name = _nameController.text().raw(),
      .description = _descriptionController.text().raw(),
      .website = _websiteController.text().raw(),
      .contactName = _contactNameController.text().raw(),
      .contactPhone = _contactPhoneController.text().raw(),
      .contactEmail = _contactEmailController.text().raw(),
      .locationName = _locationNameController.text().raw(),
      .locationAddress = _locationAddressController.text().raw(),
      .hasType = business_.type.has_value(),
      .hasPhone = business_.contactPhone.has_value(),
      .hasEmail = business_.contactEmail.has_value(),
  });
  typeError_ = messages.type;
  _redraw();
  // Runs before the test for a missing type, so a save with both a bad field and no type shows
  // both messages at once.
  const bool fieldsPassed = _showFieldMessages(messages);
  // A missing type is shown under its picker, without the bar.
  if (messages.type)
    return;
  if (!fieldsPassed) {
    _showCheckFailed();
    return;
  }
  // Reached only after the checks have passed; until then the copy keeps the contact name and
  // notes it started with.
  business_.contactName = _contactNameController.text().raw();
  business_.notes = trimmedOrNone(_notesController.text());
  _send(inputBusiness_ ? services().api.editBusiness(business_)
                       : services().api.createBusiness(business_));
}

// The calls are separate statements that share one flag, so a failure in the name does not stop
// the later fields from getting their own result.
bool CreateEditBusiness::_showFieldMessages(const form_checks::BusinessFormMessages& messages) {
  bool passed = true;
  showCheck(_nameController, messages.name, passed);
  showCheck(_descriptionController, messages.description, passed);
  showCheck(_websiteController, messages.website, passed);
  showCheck(_contactNameController, messages.contactName, passed);
  showCheck(_contactPhoneController, messages.contactPhone, passed);
  showCheck(_contactEmailController, messages.contactEmail, passed);
  showCheck(_locationNameController, messages.locationName, passed);
  showCheck(_locationAddressController, messages.locationAddress, passed);
  return passed;
}

}  // namespace kivo
