// The words and the JSON of the drive list and the check, from one result.
#include "cli/DriveReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/ExitCodes.h"
#include "cli/Json.h"
#include "drive/DriveModel.h"
#include "drive/Inquiry.h"
#include "drive/PrintableText.h"

namespace fwu::cli {
namespace {

// Removes the spaces and null bytes that pad a fixed-width field at its end; spaces inside or in
// front stay.
std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Prefers the drive's own INQUIRY answer and falls back on the fields of the node, so a drive that
// could not be opened still shows a name in the list. Product and Revision choose in the same way.
std::string Vendor(const SgIoDevice& device) {
  return device.inquired
             ? InquiryField(device.inquiry + inquiry::kVendorOffset, inquiry::kVendorLength)
             : device.node.vendor;
}

std::string Product(const SgIoDevice& device) {
  return device.inquired
             ? InquiryField(device.inquiry + inquiry::kProductOffset, inquiry::kProductLength)
             : device.node.model;
}

std::string Revision(const SgIoDevice& device) {
  return device.inquired
             ? InquiryField(device.inquiry + inquiry::kRevisionOffset, inquiry::kRevisionLength)
             : device.node.revision;
}

std::string Identification(const SgIoDevice& device) {
  // Trims only the joined text, so an empty model leaves no space at the end.
  if (!device.inquired) return Trim(device.node.vendor + " " + device.node.model);
  return Vendor(device) + " " + Product(device);
}

bool IsAccessError(int error) { return error == EACCES || error == EPERM; }

}  // namespace

// Turns the examination of one drive into the finding that Show, Json and Check all work from,
// which keeps list, JSON and exit status in agreement. The index is the drive's place in the
// inventory; List uses it to find the device again.
Examined ExaminedFrom(std::size_t index, const SgIoDevice& device, const DriveFinding& finding) {
  Examined examined;
  examined.index = index;
  switch (finding.examination) {
    case Examination::Unasked:
      // The drive was not asked. With an open error that is the reason; without one the finding
      // keeps the default that Examined starts with.
      if (device.openError != 0) {
        examined.finding = Finding::OpenFailed;
        examined.error = device.openError;
      }
      return examined;
    case Examination::PassedOver:
      examined.finding = Finding::OtherModel;
      return examined;
    case Examination::Unsettled:  // the console program runs no READ(10) rounds
      return examined;
    case Examination::Checked:
      break;
  }
  examined.verdict = finding.verdict;
  examined.entry = finding.entry;
  examined.finding = Finding::Checked;
  // NotSupported together with an error text means that a command failed, not that the drive was
  // judged. EPERM or EACCES becomes CommandRefused and is shown as "no-access"; another error such
  // as EIO becomes CommandFailed and is shown as "no-answer".
  if (finding.verdict == DriveVerdict::NotSupported && !finding.failed.errorText.empty()) {
    examined.error = finding.failed.osError;
    examined.errorText = finding.failed.errorText;
    examined.finding =
        IsAccessError(examined.error) ? Finding::CommandRefused : Finding::CommandFailed;
  }
  return examined;
}

// INQUIRY fields have a fixed width and no null at their end, so the length has to go along with
// the bytes.
std::string InquiryField(const std::uint8_t* bytes, std::size_t length) {
  return PrintableField(reinterpret_cast<const char*>(bytes), length);
}

// Gives a fixed English key for scripts and a text in the language of the run. The finding is
// looked at first, because the verdict means something only for a drive that was checked to the
// end.
DriveReport::Shown DriveReport::Show(const Examined& examined, const SgIoDevice& device) const {
  const bool ja = output_.Japanese();
  switch (examined.finding) {
    case Finding::OpenFailed:
    case Finding::CommandRefused:
      return {"no-access", Fill(kVerdictNoAccess.In(ja), {std::strerror(examined.error)})};
    case Finding::NoAnswer:
    case Finding::CommandFailed:
      return {"no-answer", kVerdictNoAnswer.In(ja)};
    case Finding::OtherModel:
      return {"not-supported", kVerdictNotSupported.In(ja)};
    case Finding::Checked:
      break;
  }
  switch (examined.verdict) {
    case DriveVerdict::UpdateNeeded:
      return {"update-available", Fill(kVerdictUpdateAvailable.In(ja),
                                       {Revision(device), package_.Version(examined.entry)})};
    case DriveVerdict::UpdateNotNeeded:
      return {"current", kVerdictCurrent.In(ja)};
    case DriveVerdict::FirmwareNotSupported:
      return {"firmware-not-supported", kVerdictFirmwareNotSupported.In(ja)};
    case DriveVerdict::NotSupported:
      break;
  }
  return {"not-supported", kVerdictNotSupported.In(ja)};
}

// Builds one object without a line end, since List puts several into an array and Check adds the
// line end itself. The verdict key goes in unescaped, as Show returns only plain literals for it;
// text from the drive or the system passes through JsonString.
std::string DriveReport::Json(const Examined& examined, const SgIoDevice& device,
                              const Refusal& refused) const {
  std::string json = "{\"device\": " + JsonString(device.node.blockPath) +
                     ", \"sg\": " + JsonString(device.node.genericPath) +
                     ", \"vendor\": " + JsonString(Vendor(device)) +
                     ", \"product\": " + JsonString(Product(device)) +
                     ", \"revision\": " + JsonString(Revision(device)) + ", \"verdict\": \"" +
                     Show(examined, device).key + "\"";
  // The key is left out when no carried package belongs to the drive, so scripts have to expect it
  // missing. The same holds for "error" and "refused" below.
  if (examined.entry != kNoPackage) {
    json += ", \"carried\": " + JsonString(package_.Version(examined.entry));
  }
  json += ", \"transfer_limit\": " + std::to_string(device.node.transferLimit);
  if (examined.error != 0) json += ", \"error\": " + JsonString(std::strerror(examined.error));
  if (refused.Refused() && !refused.messages.empty()) {
    // Only the first message goes in, in English whatever the language of the run; hints that
    // follow it are for people.
    json += ", \"refused\": " + JsonString(ScriptMessage(refused.messages.front()));
  }
  return json + "}";
}

void DriveReport::List(const std::vector<Examined>& found, const std::vector<SgIoDevice>& inventory,
                       bool json) {
  if (json) {
    // Without drives this still gives a complete document, {"drives": []}, while the table below
    // prints nothing at all, not even its header.
    std::string text = "{\"drives\": [";
    for (std::size_t i = 0; i < found.size(); ++i) {
      text += (i == 0 ? "" : ", ") + Json(found[i], inventory[found[i].index]);
    }
    output_.Tell(ConsoleStream::Out, text + "]}\n");
    return;
  }
  if (found.empty()) return;
  output_.Say(kListHeader, {});
  for (const Examined& e : found) {
    const SgIoDevice& device = inventory[e.index];
    char line[160];
    // The widths are minimums: a longer field pushes the later columns to the right, and snprintf
    // cuts the row at 159 characters. The verdict is added outside the buffer, so it is never cut.
    // The "-" keeps the column filled for a drive without an sg node.
    std::snprintf(line, sizeof line, "%-11s %-11s %-9s %-17s %-5s ", device.node.blockPath.c_str(),
                  device.node.genericPath.empty() ? "-" : device.node.genericPath.c_str(),
                  Vendor(device).c_str(), Product(device).c_str(), Revision(device).c_str());
    output_.Tell(ConsoleStream::Out, line + Show(e, device).text + "\n");
  }
}

// Tells the result of one drive and returns the exit status of the run. A refusal comes before the
// findings, and those before the verdict, so the status names the first thing that stands in the
// way.
int DriveReport::Check(const Examined& examined, const SgIoDevice& device, bool json,
                       const Refusal& refused) {
  const std::string& path = device.node.blockPath;
  // Comes before every return, so a script gets its object on standard output even when the check
  // ends in a refusal.
  if (json) output_.Tell(ConsoleStream::Out, Json(examined, device, refused) + "\n");
  if (refused.Refused()) return Tell(output_, refused);
  switch (examined.finding) {
    case Finding::OpenFailed:
      return Tell(output_, NoAccess(files_, device, examined.error));
    case Finding::CommandRefused: {
      // This local refusal hides the parameter of the same name, which is known not to refuse at
      // this point.
      Refusal refused = Refuse(kExitNoAccess, kCommandRefused,
                               {path, device.node.genericPath, std::strerror(examined.error)});
      refused.messages.push_back({&kRootHint, {}});
      return Tell(output_, refused);
    }
    case Finding::NoAnswer:
      return Tell(output_, Refuse(kExitFailed, kDriveNoAnswer, {path, device.errorText}));
    case Finding::CommandFailed:
      return Tell(output_, Refuse(kExitFailed, kDriveNoAnswer, {path, examined.errorText}));
    case Finding::OtherModel:
      return Tell(output_, Refuse(kExitNotSupported, kOtherModel,
                                  {path, Identification(device), kModelName}));
    case Finding::Checked:
      break;
  }
  const std::string identification = Identification(device);
  const std::string revision = Revision(device);
  // With JSON the object has already been printed, so the line is dropped and only the exit status
  // is left to settle. Otherwise path, identification and revision fill the first three marks and
  // "more" the rest: kCheckUpdate gets four arguments, the other texts three.
  const auto line = [&](const Text& text, std::initializer_list<std::string> more) {
    if (json) return;
    std::vector<std::string> all = {path, identification, revision};
    all.insert(all.end(), more.begin(), more.end());
    output_.Tell(ConsoleStream::Out, Fill(text.In(output_.Japanese()), all));
  };
  switch (examined.verdict) {
    case DriveVerdict::UpdateNeeded:
      line(kCheckUpdate, {package_.Version(examined.entry)});
      // "Done" here means that an update would run; nothing has been written.
      return kExitDone;
    case DriveVerdict::UpdateNotNeeded:
      line(kCheckCurrent, {});
      return kExitCurrent;
    case DriveVerdict::FirmwareNotSupported:
      line(kCheckFirmwareNotSupported, {});
      return kExitNotSupported;
    case DriveVerdict::NotSupported:
      break;
  }
  line(kCheckNotSupported, {});
  return kExitNotSupported;
}

// For a run that ends without a drive to report on. With --json, list and check still print an
// object, so a script never has to parse an empty output; other modes have no JSON form. The
// verdict is put in unescaped and has to be a plain key.
int DriveReport::Decline(const Options& options, const char* verdict, const Refusal& refusal) {
  if (options.json && !refusal.messages.empty() &&
      (options.mode == Mode::List || options.mode == Mode::Check)) {
    // Scripts read one language.
    const std::string message = JsonString(ScriptMessage(refusal.messages.front()));
    if (options.mode == Mode::List) {
      output_.Tell(ConsoleStream::Out, "{\"drives\": [], \"error\": " + message + "}\n");
    } else {
      // Without a named device this gives "device": null, otherwise the name as it was typed on
      // the command line.
      output_.Tell(
          ConsoleStream::Out,
          "{\"device\": " + (options.device.empty() ? "null" : JsonString(options.device)) +
              ", \"verdict\": \"" + verdict + "\", \"error\": " + message + "}\n");
    }
  }
  // The refusal is told as messages too, with or without JSON, and brings the exit status.
  return Tell(output_, refusal);
}

}  // namespace fwu::cli
