// A name or value from outside (a file's name, a link's lesson id) as a
// message or the title shows it: control bytes escaped and a long one cut,
// by the library's rule, as tarno-cli's messages show what they echo.
import { app } from './state';

export async function quoted(text: string): Promise<string> {
  try {
    return (await app.call<{ text: string }>({ op: 'quote', text: String(text) })).text;
  } catch {
    return '(a name that cannot be shown)';
  }
}
