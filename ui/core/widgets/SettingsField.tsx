import { useId, type ReactNode } from 'react';

/** What a text field shows for a stored value, whatever its type turned out to be. */
export function fieldText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return '';
}

export interface SettingsFieldProps {
  label: ReactNode;
  /** Shown after the label on its line (a link, a hint). */
  after?: ReactNode;
  /** The control, given the id its label points at. */
  children(id: string): ReactNode;
}

/** One labelled control of a settings page: the label above, the control below. */
export function SettingsField({ label, after, children }: SettingsFieldProps) {
  const id = useId();
  return (
    <div className="settings-field">
      <div className="settings-label-row">
        <label className="settings-label" htmlFor={id}>
          {label}
        </label>
        {after}
      </div>
      {children(id)}
    </div>
  );
}
