// Status codes of the message catalogue.
#ifndef COMMON_CLIENT_CATALOGUE_MSGCODES_H_
#define COMMON_CLIENT_CATALOGUE_MSGCODES_H_

namespace oSKAcommon {

// Success.
constexpr int kMsgSuccess = 0;
// The message file failed to load (init).
constexpr int kMsgLoadFailed = 5002;
// The tag path is not present in the module's document.
constexpr int kMsgPathNotFound = 5003;
// The designated node or its child list is missing, no element child
// carries the message name, or reading the text failed.
constexpr int kMsgNotFound = 5007;
// General failure: a bad argument, a module that is not loaded, a mutex that
// cannot be taken, every failure of the buffer forms, the end of a file
// search.
constexpr int kMsgFailure = 5022;

}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_MSGCODES_H_
