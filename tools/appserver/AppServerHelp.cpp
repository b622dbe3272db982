/*
 * Holds the usage text as one constant string and does nothing else: no argument is read and no
 * setting is looked at here. The text is tied to the code by hand alone. Flag names and their
 * values must match ApplySwitch and ApplyValueFlag, the failure kinds must match the table in
 * ParseFaultKind, and the defaults quoted for ms, length and mib (1000, 10000000000 and 1024)
 * repeat the initial values in TFaultRule. A change on either side compiles without complaint, so
 * both have to be edited together.
 */
#include "AppServerOptions.h"

// Takes no options, so the text is the same whatever else stood on the command line, and it can be
// asked for before any folder or file has been checked. ParseAppServerOptions does not call it: it
// only sets AHelp and returns, and showing the text is left to the caller. Each call builds a new
// std::string from the literal, which the caller then owns.
std::string AppServerHelpText() {
  // A raw literal: quotes, backslashes and line breaks reach the reader exactly as typed, so
  // NAME="\sub\a.bpl" needs no escapes, and an escape such as \n would be shown as two characters.
  // The literal ends at the first closing parenthesis directly followed by a double quote, so new
  // text must not contain that pair unless a delimiter is added to both ends. The text starts
  // right after the opening parenthesis, which keeps a blank line off the top, and its last line
  // already ends with a line break. In the --fail line, text= has to stay last, because the parser
  // gives it all that follows.
  return R"(usage: appserver REFERENCE_FOLDER [flags]

The project's peer application server: serves REFERENCE_FOLDER over the updater's
HTTP request protocol on 127.0.0.1 (POST to any path; "method" and "sessionid" as
form fields, or as header lines with a raw "application/octet-stream" body that
may be packed as "gzipv2" + gzip). Answers are packed when the task asks for it
with zip_result="1" and they exceed 8192 bytes. One line per request goes to
stderr: method, action (ROOT.action), session, body size, for get_file the
file name and offset, and the result kind (ok, error, nerim, exception,
job-started, status-N, exit). SIGTERM or SIGHUP stops it cleanly.

  --port N                    listen port; 0 (default) picks a free one and prints
                              "listening on <port>" on stdout
  --corba-port N              also serve the three CORBA services on
                              127.0.0.1:N (object keys SessionProvider,
                              DataSetProvider and TransactEngine, e.g.
                              corbaloc:iiop:1.2@127.0.0.1:N/TransactEngine); 0
                              picks a free port; prints "corba listening on
                              <port>" on stdout after the HTTP line. Each call
                              runs as the HTTP request of the same method and
                              is logged the same way (always "raw"); the
                              session id is the 32-bit value the call carries.
                              Answers that the IDL gives as numbers (job_start,
                              job_cancel) raise ServerRefusal with the answer
                              text when it is an error answer; hostile kinds
                              give the normal answer. Without the flag no ORB
                              is started.
get_resource_description (attributes sent only when their flag is given):
  --update-type N             client_update_type_default
  --share-folder PATH         client_share_folder
  --pathes-list TEXT          client_pathes_list
  --update-server-ini FILE    update_server_ini (the file's text)
  --updater-params FILE       text of the client_updater_params child
  --resource-description FILE client_resource_description (the file's text); also
                              the masks of compare_files (default: the built-in
                              description with INI, UPDATER and CLIENT)
sessions:
  --user LOGIN:PASSWORD       a user (repeatable); with no user every password is
  --users FILE                accepted; FILE holds LOGIN:PASSWORD lines
  --no-anonymous              refuse the anonymous login "nobody"
  --no-session-overwrite      can_overwrite_session="0" and a second login of the
                              same user is refused
jobs and answers:
  --slow ACTION=MS            requests with this action run as background jobs:
                              job_process answers "job started:N", job_get_status
                              reports the share of MS passed (work amount 100) and
                              job_fetch gives the result once MS have passed
  --pack-all                  pack every answer, whatever its size
  --strict-offsets            refuse (error: code 400) a get_file whose offset
                              does not follow a served chunk of the file; without
                              the flag it is only logged
  --fail ACTION=KIND[,code=N][,count=N][,after=N][,ms=N][,length=N][,mib=N][,text=T]
                              inject a failure for requests with this action
                              (count: only the first N; after: the first N
                              served normally before; text: the message).
                              KIND: nerim (NERIM-<code> text, default 1234),
                              error (error: document with IGNORE_PARAMS, default
                              code 100), fatal (without IGNORE_PARAMS, 500),
                              code8 (code 8), task (the sub-task of a TASK fails
                              with completed="false" and errStr; 200), warnings /
                              hints (a WARNINGS / HINTS note on the normal answer),
                              http500 (HTTP status 500); broken answers made from
                              the normal one (meant for get_file): badpartsize
                              (part_size one less than the data), badfinished
                              (finished="maybe"), unfinished (finished="0"
                              always), growing (a full chunk of data and
                              finished="0" at every offset), notxml (a text that is not XML;
                              text= gives it), empty (an empty result text),
                              nofile (no FILE element). A request that carries
                              <ignore_exception id="<code>"/> is served normally.
                              Hostile answers at the HTTP level, for the
                              client's time-outs and limits (the connection is
                              closed after them): silent (the request is never
                              answered), slow (the normal answer's status and
                              headers, then its body one byte every ms=N
                              milliseconds, default 1000), endless
                              (a body without length that never ends),
                              hugelength (a Content-Length of length=N bytes,
                              default 10000000000, then nothing), bomb (a
                              packed answer of about N KiB that unpacks to
                              mib=N MiB of zeros, default 1024), redirectloop
                              (status 302 back to the address asked). Each
                              ends when the client closes the connection, when
                              the server stops, or after 300 seconds.
  --exit-after ACTION=N       the process ends at once, as if killed (exit code
                              137, no answer, connections dropped), when the N-th
                              request with this action arrives; that request is
                              logged with result=exit
  --compare-answer FILE       compare_files answers FILE's text as it is, whatever
                              the client sends (for instructions that a real
                              server would not give)

Choices of this server:
  * Every task must carry TRUST_CODE equal to the client's check value; other
    requests get error: code 403. Requests other than SESSIONPROVIDER
    check_sessions_count and login need an open session; an unknown one gets
    error: code 8. Sessions ids start at 1001; "nobody" may hold many sessions,
    another login replaces its older session.
  * compare_files: the reference files of the requested resources' masks are
    compared by size and CRC-32 with the client's list (names without regard to
    case); differing or missing ones get <FILE action="copy" NAME CRC>, client
    files of those masks that the reference lacks get <FILE action="delete">.
    NAME is the key with a leading backslash, as in NAME="\sub\a.bpl".
    A file's CRC-32 is read once and kept while the file keeps its inode,
    size, write time and change time.
  * get_file: at most min(max_size, 16 MiB) bytes from offset; part_size,
    finished ("1" on the last chunk, "0" before) and time (the file's local
    last-write time) on the last chunk. One leading backslash is allowed. Names
    with "..", a colon, a leading "/" or two leading backslashes, or that
    resolve (links followed) outside the folder are refused with error: code 400;
    a missing file gives code 404. Name parts match without regard to case.
    A client asks for a file's next chunk at the count of bytes received: an
    offset other than 0 must be where a chunk served before under the same name
    ended (of any session), else the line "get_file offset N does not follow a
    served chunk of 'NAME'" goes to stderr (see --strict-offsets).
  * TASK: sub-tasks run in order and the first failure ends the run; ECHO
    requests are answered with their own element (for round-trip tests);
    get_metadata answers empty fields, header and params. session_ping (the
    CORBA session provider's keep-alive, also over HTTP) answers
    <SESSION ok="1"/> for an open session and error: code 8 otherwise.
  * A background job's result is computed when it starts; job_cancel marks a
    running job cancelled (ok="1") and its fetch then gives an error. Only
    --slow decides whether a request runs in the background; the task's
    "timeout" attribute is accepted and not used. job_start always starts a job.
)";
}
