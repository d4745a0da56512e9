/* The module header of NALOOM: the one binary contract between the runtime
 * module and its host. The host loads the module (a shared object), finds
 * this header through naloom_module(), fills the host's fields and enters the
 * module only through the three entries. Nothing in the module reaches the
 * outside world except through the services and pointers of this header.
 *
 * One header serves every line. The host keeps the per-line fields (user
 * record, DOS gate, line number, options, status) of the line whose module
 * code runs: it writes them before it lets a line's code run and saves the
 * status byte when that line enters a service call. Module code of one line
 * runs undisturbed between two service calls.
 *
 *   FIELD              WRITTEN BY  CONTENT
 *   initialise/run/    module      the three entries
 *     resume
 *   data_paragraphs    module      working data area needed, in paragraphs
 *   reserved_200       module      200 (not read by the module)
 *   wait_for_events    host        slot 12: argument an event mask
 *   poll               host        slot 16: periodic poll
 *   read_key           host        slot 20: one key byte
 *   key_waiting        host        slot 24: whether a key is waiting
 *   slot_28, slot_32   host        never called
 *   send_text          host        slot 36: at most 99 bytes ended by 0x80
 *   flush_output       host        slot 40
 *   switch_line        host        slot 44: argument a line number
 *   start_timer        host        slot 48: n clock units
 *   run_state          host        slot 52: 4 at run start, 0 at run end
 *   slot_56, slot_60   host        never called
 *   user_record        host        the current caller's 512-byte user record
 *   dos                host        DOS gate: the platform::Dos of the line
 *   module_dos         host        the module's own files (the message file)
 *   line               host        this line's number (record-lock owner)
 *   status             module      bit 0 user record changed, bit 4 run
 *                                  ended in error; bit 5 set and bit 7
 *                                  cleared at each run start
 *   options            host        bit 0 timer polling and host commands
 *   mark               module      "OM"
 *   version            module      0x1163
 *   ticks              host        32-bit clock tick counter
 *   host_command       host        slot 94: host command n with option text
 *   host_context       host        the host's own; never read by the module
 *
 * Services return a value >= 0 on success (the key byte, 1/0 for
 * key_waiting, 0 otherwise) and a negative value -v for a failure with the
 * 16-bit value v. The first argument of every service is the line number of
 * the caller (the module's own copy of it).
 */
#ifndef RUNTIME_CORE_NALOOM_H_
#define RUNTIME_CORE_NALOOM_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NALOOM_VERSION_WORD 0x1163
#define NALOOM_DATA_PARAGRAPHS 3061
#define NALOOM_USER_RECORD_SIZE 512
#define NALOOM_TEXT_END 0x80    /* ends a text given to send_text */
#define NALOOM_MAX_SEND 99      /* bytes of one send_text, end byte not counted */
#define NALOOM_INIT_REFUSED 255 /* initialise called twice or given too little room */

/* Event mask bits of wait_for_events. */
#define NALOOM_EVENT_KEYBOARD 0x02
#define NALOOM_EVENT_TIMER 0x08
#define NALOOM_WAIT_FOR_KEY 0x142

/* Status byte bits. */
#define NALOOM_STATUS_USER_CHANGED 0x01
#define NALOOM_STATUS_ERROR 0x10
#define NALOOM_STATUS_STARTED 0x20
#define NALOOM_STATUS_BIT7 0x80

/* Options byte bits. */
#define NALOOM_OPTION_TIMER 0x01

typedef int32_t (*NaloomInitialiseFn)(uint32_t paragraphs, uint32_t* resident_paragraphs);
typedef void (*NaloomRunFn)(uint8_t mode, const uint8_t* tail, uint16_t tail_length,
                            void* data_area, uint32_t data_area_size);
typedef int32_t (*NaloomResumeFn)(void* data_area);

typedef int32_t (*NaloomEventFn)(uint8_t line, uint16_t argument);
typedef int32_t (*NaloomPlainFn)(uint8_t line);
typedef int32_t (*NaloomSendFn)(uint8_t line, const uint8_t* text);
typedef int32_t (*NaloomHostCommandFn)(uint8_t line, uint16_t command, const uint8_t* text,
                                       uint16_t text_length);

typedef struct NaloomHeader {
  NaloomInitialiseFn initialise;
  NaloomRunFn run;
  NaloomResumeFn resume;
  uint16_t data_paragraphs;
  uint16_t reserved_200;

  NaloomEventFn wait_for_events; /* 12 */
  NaloomPlainFn poll;            /* 16 */
  NaloomPlainFn read_key;        /* 20 */
  NaloomPlainFn key_waiting;     /* 24 */
  void* slot_28;
  void* slot_32;
  NaloomSendFn send_text;     /* 36 */
  NaloomPlainFn flush_output; /* 40 */
  NaloomEventFn switch_line;  /* 44 */
  NaloomEventFn start_timer;  /* 48 */
  NaloomEventFn run_state;    /* 52 */
  void* slot_56;
  void* slot_60;

  uint8_t* user_record;
  void* dos;        /* platform::Dos* of the line */
  void* module_dos; /* platform::Dos* for the module's own files; NULL: dos */
  uint8_t line;
  uint8_t status;
  uint8_t options;
  char mark[2];
  uint16_t version;
  const volatile uint32_t* ticks;
  NaloomHostCommandFn host_command; /* 94 */
  void* host_context;
} NaloomHeader;

/* The one exported symbol: the module's header. */
NaloomHeader* naloom_module(void);
typedef NaloomHeader* (*NaloomModuleFn)(void);
#define NALOOM_MODULE_SYMBOL "naloom_module"

#ifdef __cplusplus
}
#endif

#endif /* RUNTIME_CORE_NALOOM_H_ */
