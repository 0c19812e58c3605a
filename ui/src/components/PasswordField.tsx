// A password input with a button that shows or hides its text.
import { useState, type ReactNode } from 'react';
import { t } from '../i18n/lang';
import { Icon } from './Icon';

export type PasswordFieldProps = {
  value: string;
  onChange: (value: string) => void;
  label?: string;
  autoFocus?: boolean;
  placeholder?: string;
  name?: string;
  children?: ReactNode;
};

export function PasswordField({ value, onChange, label, autoFocus, placeholder, name = 'password', children }: PasswordFieldProps) {
  const [shown, setShown] = useState(false);
  return (
    <div className="field">
      <label htmlFor={name}>{label ?? t('Passwort')}</label>
      <div className="input-row">
        <input
          id={name}
          name={name}
          className="input"
          type={shown ? 'text' : 'password'}
          value={value}
          placeholder={placeholder}
          autoFocus={autoFocus}
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          onChange={(e) => onChange(e.target.value)}
        />
        <button
          type="button"
          className="icon-btn suffix"
          aria-label={shown ? t('Passwort verbergen') : t('Passwort zeigen')}
          onClick={() => setShown((s) => !s)}
        >
          <Icon name={shown ? 'eyeOff' : 'eye'} />
        </button>
      </div>
      {children}
    </div>
  );
}
