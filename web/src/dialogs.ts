// Modal dialogs: the message boxes and questions of the desktop program, and
// a frame for the forms of the source dialogs. Escape cancels, Enter takes
// the default button, and focus comes back to where it was.
import { el } from './dom';

export interface DialogButton {
  label: string;
  value: string;
  primary?: boolean;
}

export interface DialogOptions {
  title: string;
  body: (Node | string)[];
  buttons: DialogButton[];
  // Called when a button other than the cancelling one is pressed: false
  // keeps the dialog open (a field was refused).
  accept?: (value: string) => boolean | Promise<boolean>;
  initialFocus?: HTMLElement;
  className?: string;
  id?: string;
}

// The buttons of a form that OK takes and Cancel leaves.
export const OK_CANCEL: DialogButton[] = [
  { label: 'OK', value: 'ok', primary: true },
  { label: 'Cancel', value: 'cancel' },
];

let openCount = 0;
export function dialogOpen(): boolean {
  return openCount > 0;
}

export function showDialog(o: DialogOptions): Promise<string | null> {
  const returnFocus = document.activeElement as HTMLElement | null;
  const dialog = el('dialog', { class: 'dialog ' + (o.className ?? ''), 'aria-labelledby': 'dlg-title-' + openCount });
  if (o.id) dialog.id = o.id;
  const title = el('h2', { class: 'dialog-title', id: 'dlg-title-' + openCount, text: o.title });
  const body = el('div', { class: 'dialog-body' }, ...o.body);
  const row = el('div', { class: 'dialog-buttons' });
  const form = el('form', { method: 'dialog' }, title, body, row);
  dialog.append(form);
  let busy = false;
  return new Promise<string | null>((resolve) => {
    const finish = (value: string | null) => {
      dialog.close();
      dialog.remove();
      openCount--;
      if (returnFocus && document.contains(returnFocus)) returnFocus.focus();
      resolve(value);
    };
    for (const b of o.buttons) {
      const button = el('button', {
        type: b.primary ? 'submit' : 'button',
        class: b.primary ? 'primary' : '',
        value: b.value,
        text: b.label,
      });
      button.addEventListener('click', async (e) => {
        e.preventDefault();
        if (busy) return;
        if (b.value === 'cancel' || !o.accept) {
          finish(b.value === 'cancel' ? null : b.value);
          return;
        }
        busy = true;
        try {
          if (await o.accept(b.value)) finish(b.value);
        } finally {
          busy = false;
        }
      });
      row.append(button);
    }
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      const primary = row.querySelector<HTMLButtonElement>('button.primary');
      primary?.click();
    });
    dialog.addEventListener('cancel', (e) => {
      e.preventDefault();
      if (!busy) finish(null);
    });
    document.body.append(dialog);
    openCount++;
    dialog.showModal();
    (o.initialFocus ?? row.querySelector<HTMLButtonElement>('button.primary') ?? row.querySelector('button'))?.focus();
  });
}

// A message box: the text as it is, lines kept.
export async function message(text: string, title = 'Tarno'): Promise<void> {
  await showDialog({
    title,
    body: [el('p', { class: 'message-text', text })],
    buttons: [{ label: 'OK', value: 'ok', primary: true }],
    className: 'message',
  });
}

// A question whose default answer is No, as the desktop's.
export async function question(text: string, title = 'Tarno'): Promise<boolean> {
  const r = await showDialog({
    title,
    body: [el('p', { class: 'message-text', text })],
    buttons: [
      { label: 'Yes', value: 'yes' },
      { label: 'No', value: 'cancel', primary: true },
    ],
    className: 'message',
  });
  return r === 'yes';
}

// A message shown over an open dialog, for a field it refuses: the caret
// then goes to that field with its text selected.
export async function refuseField(input: HTMLInputElement, text: string): Promise<void> {
  await message(text);
  input.focus();
  input.select();
}

// A labelled text field of a form.
export function field(label: string, value: string, id: string, attrs: Record<string, string> = {}): {
  row: HTMLElement;
  input: HTMLInputElement;
} {
  const input = el('input', { id, type: 'text', value, autocomplete: 'off', spellcheck: 'false', ...attrs });
  input.value = value;
  const row = el('div', { class: 'field' }, el('label', { for: id, text: label }), input);
  return { row, input };
}

export function checkbox(label: string, checked: boolean, id: string): { row: HTMLElement; input: HTMLInputElement } {
  const input = el('input', { id, type: 'checkbox' });
  input.checked = checked;
  const row = el('div', { class: 'check' }, input, el('label', { for: id, text: label }));
  return { row, input };
}

// A dialog of one text field whose value is read when OK is pressed: null
// when cancelled. read gives the value, or the message that refuses it.
export async function askValue<T>(o: {
  title: string;
  id: string;
  label: string;
  value: string;
  fieldId: string;
  read: (text: string) => { value: T } | { refused: string };
}): Promise<T | null> {
  const f = field(o.label, o.value, o.fieldId);
  f.row.classList.add('wide');
  let taken: T | null = null;
  const r = await showDialog({
    title: o.title,
    id: o.id,
    body: [f.row],
    buttons: OK_CANCEL,
    initialFocus: f.input,
    accept: async () => {
      const read = o.read(f.input.value.trim());
      if ('refused' in read) {
        await refuseField(f.input, read.refused);
        return false;
      }
      taken = read.value;
      return true;
    },
  });
  return r === null ? null : taken;
}

// A dialog that explains itself, shows one field and a status line, and
// acts when its first button is pressed; it stays open to show the outcome.
export async function actionDialog(o: {
  title: string;
  id: string;
  intro: string;
  field: { row: HTMLElement; input: HTMLInputElement };
  status: HTMLElement;
  action: string;
  act: () => Promise<void>;
}): Promise<void> {
  await showDialog({
    title: o.title,
    id: o.id,
    body: [el('p', { text: o.intro }), o.field.row, o.status],
    buttons: [
      { label: o.action, value: 'go', primary: true },
      { label: 'Close', value: 'cancel' },
    ],
    initialFocus: o.field.input,
    accept: async () => {
      await o.act();
      return false;
    },
  });
}
