/* A libintl that translates nothing: glib needs one to build, and the game
   shows none of glib's messages. */
#ifndef SKL_LIBINTL_H
#define SKL_LIBINTL_H
#include <locale.h>
#ifndef LC_MESSAGES
/* Defined only where <locale.h> lacks it, so that callers of dcgettext can still name a category;
   the functions ignore its value. */
#define LC_MESSAGES 1729
#endif
#ifdef __cplusplus
extern "C" {
#endif
/* format_arg lets the compiler check printf arguments against the literal passed in, as if the
   call were not there. */
char *gettext(const char *msgid) __attribute__((format_arg(1)));
char *dgettext(const char *domain, const char *msgid) __attribute__((format_arg(2)));
char *dcgettext(const char *domain, const char *msgid, int category) __attribute__((format_arg(2)));
/* Both forms are marked, since n decides at run time which one is returned. */
char *ngettext(const char *one, const char *many, unsigned long n)
    __attribute__((format_arg(1))) __attribute__((format_arg(2)));
char *dngettext(const char *domain, const char *one, const char *many, unsigned long n)
    __attribute__((format_arg(2))) __attribute__((format_arg(3)));
char *dcngettext(const char *domain, const char *one, const char *many, unsigned long n, int category)
    __attribute__((format_arg(2))) __attribute__((format_arg(3)));
char *textdomain(const char *domain);
char *bindtextdomain(const char *domain, const char *dir);
char *bind_textdomain_codeset(const char *domain, const char *codeset);
#ifdef __cplusplus
}
#endif
#endif
